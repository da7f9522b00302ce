/*
 * Computes a colour grade that brings the reel close to a reference photo, and shows the section
 * where the photo is chosen. GradeMatchPanelState does the work as a chain of futures: it reads
 * the photo, samples frames along the main track, copies the photo into the project, computes the
 * match on a worker thread and commits it to the document. GradeMatchPanel keeps no copy of the
 * match; it redraws from the document and the busy flag whenever either changes. Since the editor
 * or the state may go away between steps, the continuations that use them check again.
 */
#include "app/editor/panels/grade/grade_match_panel.h"

#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/grade/scopes_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/preview/asset_drag.h"
#include "app/l10n/localizations.h"
#include "app/render/frame_grab.h"
#include "app/tools/tool_providers.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <cmath>

namespace cutloom {

namespace {

// The number of moments sampled along the main track; see sampleFrames for how they are spread.
constexpr int kSamples = 6;
constexpr int kReferenceWidth = 240;
constexpr int kReelFrameWidth = 160;

// A finished future for the paths with nothing to do, so that callers can chain on the result in
// every case.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

}  // namespace

// Lower case without the dot; matchReference lowers a file's suffix before looking it up here.
const QStringList& gradeReferenceExtensions() {
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")};
    return list;
}

GradeMatchPanelState::GradeMatchPanelState(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {}

// Asked for anew at each use and possibly null, so the result should not be kept across an
// asynchronous step.
EditorController* GradeMatchPanelState::controller() const { return services_.controller ? services_.controller() : nullptr; }

void GradeMatchPanelState::setDragHover(bool hover) {
    // The signal is sent for real changes only, which spares the panel needless repaints.
    if (dragHover_ == hover) return;
    dragHover_ = hover;
    Q_EMIT dragHoverChanged(hover);
}

void GradeMatchPanelState::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged(busy);
}

void GradeMatchPanelState::showNotice(const QString& text, bool error) const {
    // Notices are dropped while the section is not shown, even if a run started earlier fails
    // then.
    if (shown_ && services_.notice) services_.notice(text, error);
}

std::optional<GradeMatch> GradeMatchPanelState::match() const {
    EditorController* c = controller();
    return c ? c->document().grade.match : std::nullopt;
}

// Writes the match into a copy of the current document and commits that; nullopt removes it. The
// strength slider passes one fixed key for all its steps, while a new match and a removal pass
// none.
void GradeMatchPanelState::setMatch(const std::optional<GradeMatch>& match, const std::optional<QString>& key) {
    EditorController* c = controller();
    if (c == nullptr) return;
    const ReelDocument& document = c->document();
    c->commitFromDocument(document.copyWith({.grade = document.grade.copyWith({.match = match})}), key);
}

QFuture<void> GradeMatchPanelState::pickReference() {
    if (!services_.pickFile) return ready();
    QPointer<GradeMatchPanelState> self(this);
    return services_.pickFile(QStringLiteral("Image"), gradeReferenceExtensions())
        .then(this,
              [self](const std::optional<QString>& picked) -> QFuture<void> {
                  // A cancelled pick ends quietly, without a notice.
                  if (!self || !picked) return ready();
                  return self->matchReference(*picked);
              })
        .unwrap();
}

// The common entry for picked and dropped files. It holds the busy flag around run and is the one
// place where the chain's failures become notices, so the steps in run can simply throw.
QFuture<void> GradeMatchPanelState::matchReference(const QString& path) {
    // Checked before the busy flag, so a wrong file type is reported even during a run.
    // "Photo.JPG" passes, as its suffix is lowered to "jpg".
    if (!gradeReferenceExtensions().contains(QFileInfo(path).suffix().toLower())) {
        showNotice(defaultLocalizations()->fileFormatNotSupported(), true);
        return ready();
    }
    // One run at a time: a second photo given meanwhile is ignored, not queued.
    if (busy_) return ready();
    setBusy(true);
    QFuture<void> flow;
    // Part of run executes right here, before any future exists. Turning a direct throw into a
    // failed future lets the handler below treat both kinds alike and clear the busy flag.
    try {
        flow = run(path);
    } catch (...) {
        flow = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    QPointer<GradeMatchPanelState> self(this);
    // The continuation takes the future itself and not its value, so it is called after a failure
    // too.
    return flow.then(this, [self](QFuture<void> done) {
        if (!self) return;
        try {
            // The future is already finished here, so this does not block; it only rethrows a
            // stored exception.
            done.waitForFinished();
        } catch (const GradeMatchError& error) {
            self->showNotice(error.message(), true);
        } catch (...) {
            self->showNotice(describeCurrentError(), true);
        }
        if (self->shown_) self->setBusy(false);
    });
}

// Builds the whole chain and returns at once. Steps given a context object run on that object's
// thread; the match itself is computed on a worker. A throw in one step skips the following ones
// until a step that takes the future, here the handler in matchReference.
QFuture<void> GradeMatchPanelState::run(const QString& path) {
    if (services_.container == nullptr || controller() == nullptr) return ready();
    const auto l10n = defaultLocalizations();
    QPointer<GradeMatchPanelState> self(this);
    // The texts are fetched up front, since the step that throws the first one has no context
    // object and may run on another thread.
    const QString unreadable = l10n->photoUnreadable();
    const QString noFrames = l10n->noReadableClipFrames();
    const auto ffmpeg = services_.container->read(ffmpegServiceProvider);
    return projectCacheFolder(*services_.container->read(projectRepositoryProvider), controller()->draft().projectId)
        .then(this, [ffmpeg, path](const QString& folder) {
            // No position is given because the reference is a still; the reel frames below pass a
            // time in their source.
            return grabRawFrame(*ffmpeg, path, std::nullopt, kReferenceWidth, folder);
        })
        .unwrap()
        .then([unreadable](QFuture<RawFrame> grabbed) {
            // Takes the future so that a failed grab can be caught here and replaced by a message
            // the user understands.
            try {
                RawFrame frame = grabbed.result();
                // Fewer than three bytes do not make even one RGB pixel.
                if (frame.bytes.size() < 3) throw GradeMatchError(unreadable);
                return frame.bytes;
            } catch (const GradeMatchError&) {
                throw;
            } catch (...) {
                throw GradeMatchError(unreadable);
            }
        })
        .then(this,
              [self, noFrames, path](const QByteArray& reference) -> QFuture<void> {
                  if (!self) return ready();
                  return self->sampleFrames({}, 0)
                      .then(self.data(),
                            [self, noFrames, path, reference](const std::vector<MatchFrame>& frames) -> QFuture<void> {
                                if (!self) return ready();
                                // Empty when the main track has no placements or every sample was
                                // skipped.
                                if (frames.empty()) throw GradeMatchError(noFrames);
                                // Copied only after frames were found, so a run that ends for lack
                                // of them leaves no file behind in the project.
                                return self->copyIntoProject(path)
                                    .then(self.data(),
                                          [self, frames, reference](const QString& stored) -> QFuture<void> {
                                              if (!self || self->controller() == nullptr) return ready();
                                              GradeMatchRequest request;
                                              request.frames = frames;
                                              request.referenceRgb = reference;
                                              request.referencePath = stored;
                                              // The LUT is optional: when it is missing, cannot be
                                              // opened or is larger than 64 MiB (64 << 20 bytes),
                                              // the request goes out without its text and the
                                              // match is still computed.
                                              const auto& lut = self->controller()->document().lutPath;
                                              if (lut && QFileInfo(*lut).isFile()) {
                                                  QFile file(*lut);
                                                  if (file.size() <= (64 << 20) && file.open(QIODevice::ReadOnly)) {
                                                      request.lutText = QString::fromUtf8(file.readAll());
                                                  }
                                              }
                                              // Shared because the finished handler needs the
                                              // promise after this function has returned. It
                                              // stands for the computation plus the commit, so the
                                              // chain ends only once the match is in the document.
                                              auto promise = std::make_shared<QPromise<void>>();
                                              promise->start();
                                              // A child of the state: if the state is destroyed
                                              // first, the watcher goes with it and nothing is
                                              // committed.
                                              auto* watcher = new QFutureWatcher<GradeMatch>(self.data());
                                              // Connected before setFuture, so that a computation
                                              // that finishes very quickly is not missed.
                                              connect(watcher, &QFutureWatcherBase::finished, self.data(), [self, watcher, promise] {
                                                  watcher->deleteLater();
                                                  try {
                                                      // Rethrows what the computation threw; the catch
                                                      // below passes it on through the promise to
                                                      // matchReference.
                                                      GradeMatch made = watcher->future().result();
                                                      if (self) {
                                                          // The strength the user set carries over to the new reference.
                                                          if (const auto old = self->match()) made = made.withStrength(old->strength);
                                                          // Committed on the UI thread, to the document as it
                                                          // is now and not as it was when the run began, so
                                                          // edits made meanwhile are kept.
                                                          self->setMatch(made);
                                                      }
                                                  } catch (...) {
                                                      promise->setException(std::current_exception());
                                                  }
                                                  promise->finish();
                                              });
                                              watcher->setFuture(QtConcurrent::run(computeGradeMatch, std::move(request)));
                                              return promise->future();
                                          })
                                    .unwrap();
                            })
                      .unwrap();
              })
        .unwrap();
}

// Collects the samples one after another: each call handles one index and chains the call for the
// next, handing the growing list along. It ends at kSamples, or earlier when the editor is gone or
// the track is empty, with whatever was gathered.
QFuture<std::vector<MatchFrame>> GradeMatchPanelState::sampleFrames(std::vector<MatchFrame> frames, int index) {
    EditorController* c = controller();
    if (c == nullptr || index >= kSamples) return QtFuture::makeReadyFuture(frames);
    const auto& placements = c->mainTrack().placements;
    if (placements.empty()) return QtFuture::makeReadyFuture(frames);
    // The end of the last placement is taken as the length of the reel, which relies on the
    // placements being in time order.
    const MainTrackPlacement& last = placements.back();
    const qint64 total = last.startMs + last.lengthMs;
    // The middle of each of six equal parts. For a reel of 12000 ms, index 0 gives 12000 * 0.5 / 6
    // = 1000 and index 5 gives 11000, so the very first and last frames are not used.
    const qint64 t = std::llround(double(total) * (index + 0.5) / kSamples);
    // Copied, because the document may change while the lookups below are running.
    const MainTrackPlacement placement = *scopedPlacement(placements, t);
    QPointer<GradeMatchPanelState> self(this);
    ProviderContainer* container = services_.container;
    auto next = [self, index](std::vector<MatchFrame> got) -> QFuture<std::vector<MatchFrame>> {
        if (!self) return QtFuture::makeReadyFuture(got);
        return self->sampleFrames(std::move(got), index + 1);
    };
    // A failing lookup ends the whole flow; a missing asset or file, or a failed grab, skips the sample.
    return container->read(projectRepositoryProvider)
        ->findAsset(placement.segment.assetId)
        .then(this,
              [self, container, placement, t, frames, next](const std::optional<MediaAsset>& asset) mutable
              -> QFuture<std::vector<MatchFrame>> {
                  // Skipping still moves on to the next index, so a missing file costs one sample
                  // and not the run.
                  if (!asset || !QFileInfo(asset->localPath).isFile()) return next(frames);
                  // Turns the time on the reel into a time within the source file, which is what
                  // the grab needs.
                  const qint64 sourceMs = placement.sourcePositionAt(t);
                  const auto ffmpeg = container->read(ffmpegServiceProvider);
                  const QString localPath = asset->localPath;
                  return projectCacheFolder(*container->read(projectRepositoryProvider), asset->projectId)
                      .then(QCoreApplication::instance(),
                            [ffmpeg, localPath, sourceMs](const QString& folder) {
                                return grabRawFrame(*ffmpeg, localPath, sourceMs, kReelFrameWidth, folder);
                            })
                      .unwrap()
                      .then([placement, frames](QFuture<RawFrame> grabbed) mutable {
                          // Any failure of the grab is swallowed and the list returned as it was,
                          // so one undecodable clip does not end the run.
                          try {
                              const RawFrame frame = grabbed.result();
                              if (frame.bytes.size() >= 3) {
                                  // The frame comes straight from the source file, so the
                                  // placement's own adjustments travel with it for the computation
                                  // to take into account.
                                  const SourceAdjustments& a = placement.adjustments;
                                  frames.push_back({frame.bytes, scopeColorMatrix(a), a.shadows, a.highlights});
                              }
                          } catch (...) {
                          }
                          return frames;
                      })
                      .then(self.data(), next)
                      .unwrap();
              })
        .unwrap();
}

// Copies the photo into the project's cache folder and gives the path to use from then on. Every
// problem on the way, from a missing project to a failed copy, falls back to the picked path, so
// this step does not stop a match.
QFuture<QString> GradeMatchPanelState::copyIntoProject(const QString& path) const {
    EditorController* c = controller();
    if (c == nullptr || services_.container == nullptr) return QtFuture::makeReadyFuture(path);
    QFuture<std::optional<Project>> project;
    try {
        project = services_.container->read(projectRepositoryProvider)->projectById(c->draft().projectId);
    } catch (...) {
        return QtFuture::makeReadyFuture(path);
    }
    // Has no context object and may run on another thread, so it captures the path alone and
    // touches no member.
    return project.then([path](QFuture<std::optional<Project>> found) {
        try {
            const std::optional<Project> p = found.result();
            if (!p) return path;
            const QString folder = QDir(p->rootPath).filePath(QStringLiteral("cache/grade"));
            if (!QDir().mkpath(folder)) return path;
            // The time in milliseconds keeps the names apart: "Beach.JPG" becomes "ref_", the
            // time, then ".jpg". A replaced photo thus gets a new path, which also makes the panel
            // rebuild its thumbnail.
            const QString copy = QDir(folder).filePath(QStringLiteral("ref_") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                                       QLatin1Char('.') + QFileInfo(path).suffix().toLower());
            // Never over another file; a failed copy leaves the match on the picked file.
            if (QFileInfo::exists(copy) || !QFile::copy(path, copy)) return path;
            return copy;
        } catch (...) {
            return path;
        }
    });
}

// ---------------------------------------------------------------- the section

GradeMatchPanel::GradeMatchPanel(GradeMatchPanelState* state, EditorController* controller, QWidget* parent)
    : QWidget(parent), state_(state), controller_(controller) {
    setObjectName(QStringLiteral("gradeMatchPanel"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    if (state_) {
        // Tells the state that a section is on screen, which is what allows its notices to appear.
        state_->setShown(true);
        connect(state_, &GradeMatchPanelState::busyChanged, this, &GradeMatchPanel::refresh);
        // Hovering changes only the frame drawn in paintEvent, so a repaint is enough.
        connect(state_, &GradeMatchPanelState::dragHoverChanged, this, [this] { update(); });
    }
    if (controller_) connect(controller_, &EditorController::changed, this, &GradeMatchPanel::refresh);
    refresh();
}

// Brings the section in line with the document and the state. Called for each change of the
// editor, so it rebuilds only when the reference path or the busy flag differs from what is shown.
void GradeMatchPanel::refresh() {
    Shape shape;
    std::optional<GradeMatch> match = state_ ? state_->match() : std::nullopt;
    if (match) shape.reference = match->referencePath;
    shape.busy = state_ && state_->busy();
    if (shape_ && *shape_ == shape) {
        // A new strength goes into the existing slider. Rebuilding here would destroy the slider
        // under the user's hand, as its own steps commit and come back through this method.
        if (strength_ && match) strength_->setValue(match->strength);
        return;
    }
    rebuild(shape);
}

// Replaces the whole content for the given shape: a choose button without a reference, or else the
// thumbnail row and the strength slider, plus a progress bar while busy.
void GradeMatchPanel::rebuild(const Shape& shape) {
    if (content_) {
        // Hidden at once because deleteLater leaves it in place until the event loop runs again.
        // It cannot be deleted directly: a click on Remove commits, and that leads here while the
        // button's signal is still being sent.
        content_->hide();
        content_->deleteLater();
    }
    shape_ = shape;
    // These point into the old content. Those the new shape lacks must stay null, since refresh
    // tests strength_ before using it.
    choose_ = replace_ = remove_ = nullptr;
    thumbnail_ = fileName_ = nullptr;
    strength_ = nullptr;
    progress_ = nullptr;
    const auto l10n = AppLocalizations::of(this);
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    static_cast<QVBoxLayout*>(layout())->addWidget(content_);

    auto* title = plainLabel(l10n->autoGradeFromPhoto(), content_);
    theme::setTextStyle(title, 13, 700, Qt::white);
    column->addWidget(title);
    const bool enabled = !shape.busy;
    if (!shape.reference) {
        // A flat button holding the icon and the wrapped hint in a row, so that both follow the
        // reading direction (a button's own icon and text stay on one line).
        choose_ = new QPushButton(content_);
        choose_->setObjectName(QStringLiteral("gradeMatchChoose"));
        choose_->setFlat(true);
        choose_->setAutoDefault(false);
        choose_->setEnabled(enabled);
        choose_->setAccessibleName(l10n->chooseDropReferencePhoto());
        auto* inner = new QHBoxLayout(choose_);
        inner->setContentsMargins(6, 6, 6, 6);
        inner->setSpacing(10);
        auto* icon = new QLabel(choose_);
        icon->setPixmap(shellIcon(QStringLiteral("add_photo_alternate")).pixmap(20, 20));
        // Lets clicks on the icon, and likewise on the hint below, reach the button that holds
        // them.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(icon, 0, Qt::AlignVCenter);
        auto* hint = plainLabel(l10n->chooseDropReferencePhoto(), choose_);
        hint->setWordWrap(true);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(hint, 1);
        choose_->setMinimumHeight(52);
        connect(choose_, &QPushButton::clicked, this, [this] {
            if (state_) state_->pickReference();
        });
        column->addWidget(choose_);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        thumbnail_ = new QLabel(content_);
        thumbnail_->setObjectName(QStringLiteral("gradeMatchThumbnail"));
        thumbnail_->setFixedSize(kThumbnail, kThumbnail);
        thumbnail_->setAlignment(Qt::AlignCenter);
        // Decoded at thumbnail size, which matters as this runs on the UI thread during a rebuild.
        QImageReader reader(*shape.reference);
        reader.setScaledSize(QSize(kThumbnail, kThumbnail));
        const QImage image = reader.read();
        // The file may have been moved or deleted since the match was made; the match itself
        // stays, and an icon stands in for the photo.
        if (image.isNull()) {
            thumbnail_->setPixmap(shellIcon(QStringLiteral("image")).pixmap(28, 28));
            thumbnail_->setProperty("missing", true);
        } else {
            QPixmap rounded(kThumbnail, kThumbnail);
            rounded.fill(Qt::transparent);
            QPainter p(&rounded);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, kThumbnail, kThumbnail), 8, 8);
            p.setClipPath(clip);
            p.drawImage(QRect(0, 0, kThumbnail, kThumbnail), image);
            // The painter must be finished before its pixmap is handed on.
            p.end();
            thumbnail_->setPixmap(rounded);
            thumbnail_->setProperty("missing", false);
        }
        row->addWidget(thumbnail_);
        fileName_ = plainLabel(QFileInfo(*shape.reference).fileName(), content_);
        fileName_->setObjectName(QStringLiteral("gradeMatchFileName"));
        // The name's own width is ignored, so a long one cannot widen the panel; the tool tip
        // holds it in full.
        fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        fileName_->setToolTip(plainToolTip(QFileInfo(*shape.reference).fileName()));
        row->addWidget(fileName_, 1);
        replace_ = new QPushButton(l10n->replace(), content_);
        replace_->setObjectName(QStringLiteral("gradeMatchReplace"));
        replace_->setAutoDefault(false);
        replace_->setEnabled(enabled);
        connect(replace_, &QPushButton::clicked, this, [this] {
            if (state_) state_->pickReference();
        });
        row->addWidget(replace_);
        remove_ = new QPushButton(l10n->remove(), content_);
        remove_->setObjectName(QStringLiteral("gradeMatchRemove"));
        remove_->setAutoDefault(false);
        remove_->setEnabled(enabled);
        connect(remove_, &QPushButton::clicked, this, [this] {
            if (state_) state_->setMatch(std::nullopt);
        });
        row->addWidget(remove_);
        column->addLayout(row);
        const std::optional<GradeMatch> match = state_ ? state_->match() : std::nullopt;
        std::function<void(double)> onChange;
        // During a run the slider gets an empty callback, so moving it changes nothing in the
        // document.
        if (enabled) {
            onChange = [this](double value) {
                if (!state_) return;
                // Reads the match anew at every step, so only the strength is replaced and a match
                // removed meanwhile is not brought back.
                if (const auto m = state_->match()) state_->setMatch(m->withStrength(value), QStringLiteral("grade-match-strength"));
            };
        }
        strength_ = new LabeledSlider(l10n->strengthLabel(), match ? match->strength : 1, 0, 1, std::move(onChange),
                                      [](double v) { return formatPercent(v); });
        strength_->setObjectName(QStringLiteral("gradeMatchStrength"));
        column->addWidget(strength_);
    }
    if (shape.busy) {
        progress_ = new QProgressBar(content_);
        progress_->setObjectName(QStringLiteral("gradeMatchProgress"));
        // A range of 0 to 0 makes Qt show a moving bar without a percentage, as the progress is
        // not known.
        progress_->setRange(0, 0);
        progress_->setFormat(l10n->matchingColours());
        progress_->setTextVisible(true);
        column->addWidget(progress_);
    }
}

void GradeMatchPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hover = state_ && state_->dragHover();
    const QColor primary(0xFF, 0x4D, 0x6D);
    const double width = hover ? 2 : 1;
    // Moved inwards by half the pen's width, because a stroke is centred on its path. With the 2
    // pixel hover frame the box shrinks by 1 on each side and the line is not clipped.
    const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    if (hover) {
        QColor tint = primary;
        tint.setAlphaF(0.08f);
        p.setBrush(tint);
    } else {
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(QPen(hover ? primary : QColor(255, 255, 255, 40), width));
    p.drawRoundedRect(box, 10, 10);
}

void GradeMatchPanel::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag with URLs is let in here; whether they are local files of a supported type is
    // settled after the drop.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    if (state_) state_->setDragHover(true);
    event->acceptProposedAction();
}

void GradeMatchPanel::dragLeaveEvent(QDragLeaveEvent* event) {
    if (state_) state_->setDragHover(false);
    QWidget::dragLeaveEvent(event);
}

void GradeMatchPanel::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well.
    if (state_) state_->setDragHover(false);
    event->acceptProposedAction();
    // Only files of this computer: a remote address is no reference.
    const QStringList files = localFilesOf(event->mimeData());
    if (files.isEmpty() || !state_) return;
    // Only the first file counts when several are dropped.
    const QString first = files.first();
    // Started from the event loop, so that the drop is finished before the work or a notice
    // begins. The state may be gone by then, hence the check.
    QTimer::singleShot(0, state_.data(), [state = state_, first] {
        if (state) state->matchReference(first);
    });
}

void GradeMatchPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // A language change leaves the reference and the busy flag as they were, so the remembered
        // shape is dropped to force a rebuild with new texts. If several such events come
        // together, the first refresh rebuilds and the later ones find the same shape.
        shape_.reset();
        QTimer::singleShot(0, this, &GradeMatchPanel::refresh);
    }
}

}  // namespace cutloom
