/*
 * Collects a prompt, an aspect ratio and an optional reference picture, asks the AI service for an
 * image, and shows the project's stored images as tiles. Widgets write into AiImagePanelState, and
 * its changed() signal makes the panel read the whole state back in refresh(). The gallery follows
 * the watched generations query instead, so generate() never hands its result to it directly.
 * Dialogs, database calls and requests are futures that continue through ui(), and their
 * continuations hold QPointers because the panel or tile may be gone by then. A tile can also load
 * a reel, append its image as a clip and save the reel again.
 */
#include "app/ai/ai_image_panel.h"

#include "app/ai/ai_access_check.h"
#include "app/ai/media_generation.h"
#include "app/ai/prompt_field.h"
#include "app/core/new_uuid.h"
#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/model/clips.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace cutloom {

namespace {

// Context object for `.then` and `.onFailed`: continuations run on the application object's
// thread. It outlives the panel and its tiles, so a continuation still runs after they are
// destroyed and must check its own QPointer first.
QObject* ui() { return QCoreApplication::instance(); }

// The picture scaled to cover `size` and cut to it, centred.
QPixmap coverCrop(const QPixmap& source, const QSize& size) {
    // A null pixmap is the answer for an unreadable picture or an empty target; CoverImage tests
    // for it and paints a flat fill instead.
    if (source.isNull() || size.isEmpty()) return QPixmap();
    const QPixmap scaled = source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Expanding leaves at most one side too long, and half of the excess is cut from each end. A
    // 100x50 picture for 64x40 is scaled by 0.8 to 80x40, then copied from x = (80 - 64) / 2 = 8,
    // y = 0.
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(),
                       size.height());
}

QFuture<std::optional<QString>> systemImageFile(QWidget* parent, const QString& filterLabel) {
    // The static dialog call blocks until the person answers, so the future returned below is
    // already finished. It is a future only to fit the signature of chooseImageFile.
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                      filterLabel + QStringLiteral(" (*.png *.jpg *.jpeg *.webp)"));
    return QtFuture::makeReadyFuture(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

// The reel is gone when nothing was written: say so instead of reporting success.
void requireWritten(qint64 changed, const QString& reelId, const QString& notFound) {
    // Thrown inside a continuation, this becomes the failure of the save's future, which keeps
    // addToReel from announcing a clip that was not stored.
    if (changed == 0) throw ReelNotFoundFailure(reelId, notFound);
}

}  // namespace

// Works on a copy and fills only the empty slots, so replaced dialogs survive and a second call
// changes nothing. The state, the tile and the panel each call it in their constructor, which lets
// them invoke both functions without testing them first.
AiImagePanelDialogs AiImagePanelDialogs::withDefaults() const {
    AiImagePanelDialogs out = *this;
    if (!out.chooseImageFile) out.chooseImageFile = systemImageFile;
    if (!out.chooseEntry) out.chooseEntry = showChoiceListDialog;
    return out;
}

QFuture<std::optional<QString>> showChoiceListDialog(QWidget* parent, const QString& title,
                                                     const QList<ChoiceListEntry>& entries) {
    // The top-level window becomes the parent, so the window-modal dialog blocks that whole window
    // and not just the panel. Without a parent the dialog stands alone.
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    // Nobody keeps a pointer to the dialog: it deletes itself once closed. The lambdas below use
    // it as their context object and are disconnected with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(title);
    dialog->setObjectName(QStringLiteral("choiceListDialog"));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    auto* heading = plainLabel(title, dialog);
    heading->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("choiceList"));
    list->setIconSize(QSize(64, 40));
    list->setMinimumWidth(360);
    for (const ChoiceListEntry& e : entries) {
        auto* item = new QListWidgetItem(e.title, list);
        // The value travels beside the title, so two entries with the same title still give back
        // different answers.
        item->setData(Qt::UserRole, e.value);
        if (e.imagePath) item->setIcon(QIcon(coverCrop(QPixmap(*e.imagePath), QSize(64, 40))));
    }
    // With a current row in place, the list can be answered from the keyboard as soon as it has
    // the focus.
    if (list->count() > 0) list->setCurrentRow(0);
    column->addWidget(list);

    // QPromise can be moved but not copied; shared ownership lets the `finished` handler keep it
    // after this function has returned. If the dialog is destroyed without `finished`, the last
    // reference goes, and QPromise's destructor cancels the future.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    // Stays empty until an entry is picked, so closing the dialog in another way answers with no
    // value.
    auto chosen = std::make_shared<std::optional<QString>>();
    const auto choose = [dialog, chosen](QListWidgetItem* item) {
        if (!item) return;
        *chosen = item->data(Qt::UserRole).toString();
        dialog->accept();
    };
    // Keyboard activation arrives through itemActivated, a plain mouse click through itemClicked;
    // both lead to the same choice.
    QObject::connect(list, &QListWidget::itemActivated, dialog, choose);
    QObject::connect(list, &QListWidget::itemClicked, dialog, choose);
    // `finished` is emitted for accepting and rejecting alike, which makes it the one place where
    // the promise is answered. `choose` must therefore fill `chosen` before it calls accept().
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, chosen](int) {
        promise->addResult(*chosen);
        promise->finish();
    });
    // open() shows the dialog and returns at once, unlike exec(); the caller gets a pending future
    // while the event loop keeps running.
    dialog->open();
    list->setFocus();
    return promise->future();
}

QList<GenerationRow> galleryImages(const QList<GenerationRow>& generations) {
    QList<GenerationRow> out;
    for (const GenerationRow& row : generations) {
        // The cheap tests come first, so the disk is asked only about image rows that have a path.
        // Existence is checked at the time of the call: a file deleted later drops out only when
        // the list is filtered again.
        if (row.kind == QLatin1String("image") && row.outputPath && !row.outputPath->isEmpty() &&
            QFileInfo(*row.outputPath).isFile()) {
            out.append(row);
        }
    }
    return out;
}

QString referenceFileName(const QString& path) {
    // Both separators count, whatever the platform. For "C:\pics\a.png" the last backslash is at 7
    // and mid(8) gives "a.png"; without a separator both searches give -1 and mid(0) returns the
    // whole text.
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// --- State ---------------------------------------------------------------------------------------

AiImagePanelState::AiImagePanelState(ProviderContainer& container, Project project, AiImagePanelDialogs dialogs,
                                     QWidget* screen)
    : QObject(screen),
      container_(container),
      project_(std::move(project)),
      dialogs_(dialogs.withDefaults()),
      screen_(screen) {}

// False once the screen is destroyed, hidden, or inside a hidden parent. Continuations ask this
// before they open a dialog or show a notice, so nothing pops up for a panel the person has left.
bool AiImagePanelState::shown() const { return screen_ && screen_->isVisible(); }

void AiImagePanelState::setPrompt(const QString& prompt) {
    // An unchanged value emits nothing, which spares the panel a full refresh(); the other two
    // setters follow the same rule. The text is kept as typed, with its outer spaces, and trimmed
    // only in canGenerate() and generate().
    if (prompt == prompt_) return;
    prompt_ = prompt;
    emit changed();
}

void AiImagePanelState::setAspect(const QString& aspect) {
    if (aspect == aspect_) return;
    aspect_ = aspect;
    emit changed();
}

// An empty optional clears the reference; the delete button on the chip uses it that way.
void AiImagePanelState::setReferenceImage(const std::optional<QString>& path) {
    if (path == reference_) return;
    reference_ = path;
    emit changed();
}

QFuture<void> AiImagePanelState::chooseImage() {
    QPointer<AiImagePanelState> self(this);
    return dialogs_.chooseImageFile(screen_, AppLocalizations::of(screen_)->imageFiles())
        .then(ui(), [self](const std::optional<QString>& path) {
            // Cancelling gives no path and leaves an earlier reference in place. The state may
            // also have been destroyed while the dialog was open.
            if (path && self) self->setReferenceImage(path);
        });
}

// Three steps in a chain: load the project's assets, offer those with a thumbnail, take over the
// chosen one. The middle step returns a future of its own, which unwrap() flattens, so a failure
// in loading or in the dialog ends in the single onFailed below.
QFuture<void> AiImagePanelState::chooseFromVideo() {
    QPointer<AiImagePanelState> self(this);
    const auto projects = container_.read(projectRepositoryProvider);
    const QString projectId = project_.id;
    auto chooser = dialogs_.chooseEntry;
    return projects->assetsOf(projectId)
        .then(ui(),
              [self, chooser](const QList<MediaAsset>& assets) -> QFuture<void> {
                  // Loading the assets takes time; if the panel was closed or hidden meanwhile,
                  // the list dialog is not opened.
                  if (!self || !self->shown()) return QtFuture::makeReadyFuture();
                  const auto l10n = AppLocalizations::of(self->screen_);
                  QList<ChoiceListEntry> entries;
                  for (const MediaAsset& a : assets) {
                      if (a.thumbnailPath && !a.thumbnailPath->isEmpty()) {
                          // The thumbnail path is both the picture shown and the value given back,
                          // so the reference becomes the thumbnail file itself and not the source
                          // it belongs to.
                          entries.append({*a.thumbnailPath, a.title, a.thumbnailPath});
                      }
                  }
                  // An empty list would leave nothing to choose, so a notice replaces the dialog
                  // and the reference stays as it was.
                  if (entries.isEmpty()) {
                      showSnack(self->screen_, l10n->projectHasNoVideoFrames());
                      return QtFuture::makeReadyFuture();
                  }
                  return chooser(self->screen_, l10n->useFrameFromVideo(), entries)
                      .then(ui(), [self](const std::optional<QString>& path) {
                          if (path && self) self->setReferenceImage(path);
                      });
              })
        .unwrap()
        .onFailed(ui(), [self] {
            if (self && self->shown()) showSnack(self->screen_, describeCurrentError(), true);
        });
}

// Runs in order: copy the inputs, check access, mark the state busy, read the reference and make
// the image, then clear busy. Busy starts only after access is granted, so a refusal has nothing
// to undo.
QFuture<void> AiImagePanelState::generate() {
    if (!canGenerate()) return QtFuture::makeReadyFuture();
    QPointer<AiImagePanelState> self(this);
    // The request is what the panel shows now; later edits do not change it.
    const QString prompt = prompt_.trimmed();
    const QString aspect = aspect_;
    const std::optional<QString> reference = reference_;
    return checkMediaAiAccess(screen_, container_)
        .then(ui(),
              [self, prompt, aspect, reference](const std::optional<AiAccess>& access) -> QFuture<void> {
                  // No access value means that the check did not grant any. Leaving the panel
                  // during the check also ends the request here, before the service is called.
                  if (!access || !self || !self->shown()) return QtFuture::makeReadyFuture();
                  self->busy_ = true;
                  emit self->changed();
                  const auto service = self->container_.read(aiServiceProvider);
                  const std::shared_ptr<const Gemini> client = access->client;
                  const Project project = self->project_;
                  // The message is looked up now, while the screen is known to exist; the work
                  // below does not capture `self` and so cannot ask for it later.
                  const QString unreadable =
                      reference ? AppLocalizations::of(self->screen_)->subtitleFileUnreadable(*reference) : QString();
                  return runWithErrorNotice(self->screen_,
                                            [service, client, project, prompt, aspect, reference, unreadable] {
                                                // Stays empty without a reference, which is how
                                                // generateImage is told that there is no input
                                                // picture.
                                                std::optional<QByteArray> bytes;
                                                if (reference) {
                                                    QFile file(*reference);
                                                    if (!file.open(QIODevice::ReadOnly)) {
                                                        // Throwing here ends the work before generateImage
                                                        // is called, so an unreadable reference is never
                                                        // silently dropped in favour of a prompt-only image.
                                                        throw std::runtime_error(unreadable.toStdString());
                                                    }
                                                    bytes = file.readAll();
                                                }
                                                // The resulting row is discarded on purpose: the
                                                // gallery learns of it through the watched
                                                // generations query.
                                                return generateImage(*service, *client, aspect, bytes, project.id,
                                                                     project.rootPath, prompt)
                                                    .then([](const GenerationRow&) {});
                                            })
                      .then(ui(), [self](bool) {
                          // The flag is ignored because busy must end after success and failure
                          // alike. Only the state's existence is tested, not shown(): a panel
                          // hidden during the request would otherwise stay busy, and canGenerate()
                          // would remain false.
                          if (!self) return;
                          self->busy_ = false;
                          emit self->changed();
                      });
              })
        .unwrap();
}

// --- Card ----------------------------------------------------------------------------------------

namespace {
// Paints a picture cropped to fill the widget, with rounded corners. The source is loaded once in
// the constructor and kept at full size, so each new widget size is scaled from the original and
// not from an earlier, smaller copy.
class CoverImage : public QWidget {
public:
    CoverImage(const QString& path, QWidget* parent) : QWidget(parent), source_(path) {
        setObjectName(QStringLiteral("cardImage"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumHeight(80);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        // Smooth scaling is costly, so the cropped copy is reused until the widget's size changes.
        // With a null source the cache stays null and the fallback fill below is drawn.
        if (cache_.size() != size()) cache_ = coverCrop(source_, size());
        if (cache_.isNull()) {
            p.fillRect(rect(), QColor(255, 255, 255, 20));
        } else {
            p.drawPixmap(0, 0, cache_);
        }
    }

private:
    QPixmap source_;
    QPixmap cache_;
};
}  // namespace

// The tile keeps its own copy of the row and does not watch the database; the panel replaces tiles
// when the list of ids changes. The project, the row and the dialogs are stored because the
// buttons act long after construction.
AiImageResultCard::AiImageResultCard(ProviderContainer& container, Project project, GenerationRow row,
                                     AiImagePanelDialogs dialogs, QWidget* parent)
    : QWidget(parent),
      container_(container),
      project_(std::move(project)),
      row_(std::move(row)),
      dialogs_(dialogs.withDefaults()) {
    setObjectName(QStringLiteral("aiImageResultCard"));
    setMaximumSize(AiImagePanel::kTileWidth, AiImagePanel::kTileHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    // A row without an output path gives an empty path and thus the flat fill. Stretch 1 hands the
    // image the height that the prompt and the buttons leave over.
    image_ = new CoverImage(row_.outputPath.value_or(QString()), this);
    column->addWidget(image_, 1);
    prompt_ = new LineClampLabel(row_.prompt, 4, this);
    prompt_->setObjectName(QStringLiteral("cardPrompt"));
    QFont small = prompt_->font();
    small.setPixelSize(11);
    prompt_->setFont(small);
    // The application's style sheet sets label sizes: say it there too.
    prompt_->setStyleSheet(QStringLiteral("font-size: 11px;"));
    column->addWidget(prompt_);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(4);
    auto* badge = plainLabel(QStringLiteral("AI"), this);
    badge->setObjectName(QStringLiteral("aiBadge"));
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,77,109,51); color: #FF4D6D; border-radius: 4px;"
                                        " padding: 1px 6px; font-size: 10px; font-weight: 700; }"));
    actions->addWidget(badge);
    actions->addStretch(1);
    addToReel_ = new QToolButton(this);
    addToReel_->setObjectName(QStringLiteral("addToReelButton"));
    addToReel_->setIcon(shellIcon(QStringLiteral("add_to_photos")));
    addToReel_->setAutoRaise(true);
    showFile_ = new QToolButton(this);
    showFile_->setObjectName(QStringLiteral("showFileButton"));
    showFile_->setIcon(shellIcon(QStringLiteral("folder_open")));
    showFile_->setAutoRaise(true);
    actions->addWidget(addToReel_);
    actions->addWidget(showFile_);
    column->addLayout(actions);
    connect(addToReel_, &QToolButton::clicked, this, [this] { addToReel(); });
    connect(showFile_, &QToolButton::clicked, this, [this] {
        // The answer can arrive after the tile has been replaced by a gallery rebuild, so the
        // failure notice needs a tile that still exists and is visible.
        QPointer<AiImageResultCard> self(this);
        openInFileExplorer(row_.outputPath.value_or(QString())).onFailed(ui(), [self] {
            if (self && self->isVisible()) showSnack(self, describeCurrentError(), true);
        });
    });
    // Must come after both buttons are created, since it writes to them.
    refreshTexts();
}

QSize AiImageResultCard::sizeHint() const { return {AiImagePanel::kTileWidth, AiImagePanel::kTileHeight}; }

// Offers the project's reels, then loads the chosen one, appends a clip and saves it. The result
// is false when the dialog is cancelled or the tile is gone before the choice arrives.
QFuture<bool> AiImageResultCard::addToReel() {
    const auto summaries = projectReelSummariesProvider(container_, project_.id);
    QList<ChoiceListEntry> entries;
    // Takes what the summaries query holds at this moment and does not wait for it; while it has
    // no value yet, the list is empty.
    for (const ReelSummary& r : summaries->value().value_or(QList<ReelSummary>())) {
        entries.append({r.id, r.title, std::nullopt});
    }
    const auto l10n = AppLocalizations::of(this);
    // Repository, path and message are fetched before the dialog opens and captured by value. The
    // storing step does not use `self`, so a save already under way does not depend on the tile
    // surviving a gallery rebuild.
    const auto reels = container_.read(reelRepositoryProvider);
    const QString path = row_.outputPath.value_or(QString());
    const QString notFound = l10n->reelNotFound();
    QPointer<AiImageResultCard> self(this);
    return dialogs_.chooseEntry(this, l10n->chooseReel(), entries)
        .then(ui(),
              [self, reels, path, notFound](const std::optional<QString>& reelId) -> QFuture<bool> {
                  if (!reelId || !self) return QtFuture::makeReadyFuture(false);
                  const QString id = *reelId;
                  return runWithErrorNotice(self,
                                            [reels, id, path, notFound] {
                                                // The document is loaded after the choice and not
                                                // taken from the summaries, because saveComposition
                                                // receives a whole document and the existing clips
                                                // have to be in it.
                                                return reels->loadReelDocument(id)
                                                    .then(ui(),
                                                          [reels, id, path, notFound](const ReelDocument& document) {
                                                              ImageClip clip;
                                                              // A fresh id for each addition keeps the clips
                                                              // distinct when the same image is added to a reel
                                                              // twice.
                                                              clip.id = newUuid();
                                                              clip.path = path;
                                                              // The overlay covers 0 to 3000 ms, the first three
                                                              // seconds, whatever images the reel already has
                                                              // there.
                                                              clip.startMs = 0;
                                                              clip.endMs = 3000;
                                                              clip.x = 0.5;
                                                              clip.y = 0.5;
                                                              clip.width = 1.0;
                                                              clip.opacity = 1.0;
                                                              clip.kenBurns = true;
                                                              clip.trackId = QString();
                                                              clip.rotation = 0;
                                                              clip.animIn = OverlayAnimation::none;
                                                              clip.animOut = OverlayAnimation::none;
                                                              clip.keyframes = {};
                                                              clip.scaleY = 1.0;
                                                              clip.blend = OverlayBlend::normal;
                                                              clip.disabled = false;
                                                              clip.chromaKey = std::nullopt;
                                                              clip.mask = std::nullopt;
                                                              // The existing clips are copied first and the new
                                                              // one goes to the end, so their order is unchanged.
                                                              std::vector<ImageClip> images = document.images;
                                                              images.push_back(clip);
                                                              return reels
                                                                  ->saveComposition(
                                                                      id, document.copyWith({.images = images}))
                                                                  .then(ui(), [id, notFound](qint64 changed) {
                                                                      requireWritten(changed, id, notFound);
                                                                  });
                                                          })
                                                    .unwrap();
                                            })
                      .then(ui(), [self](bool stored) {
                          // The notice needs a visible tile, but the returned value does not: a
                          // caller still learns that the clip was stored.
                          if (stored && self && self->isVisible()) {
                              showSnack(self, AppLocalizations::of(self)->addedBRollKenBurns());
                          }
                          return stored;
                      });
              })
        .unwrap();
}

void AiImageResultCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(QColor(255, 255, 255, 13));
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the widget. At a width of 220 it runs from 0.5 to 219.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void AiImageResultCard::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    addToReel_->setToolTip(l10n->addToReel());
    addToReel_->setAccessibleName(l10n->addToReel());
    showFile_->setToolTip(l10n->showInExplorer());
    showFile_->setAccessibleName(l10n->showInExplorer());
}

void AiImageResultCard::showEvent(QShowEvent* event) {
    refreshTexts();
    QWidget::showEvent(event);
}

void AiImageResultCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refreshTexts();
    QWidget::changeEvent(event);
}

// --- Panel ---------------------------------------------------------------------------------------

AiImagePanel::AiImagePanel(ProviderContainer& container, Project project, AiImagePanelDialogs dialogs, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)), dialogs_(dialogs.withDefaults()) {
    setObjectName(QStringLiteral("aiImagePanel"));
    // Made before the widgets, because the aspect choice reads its starting value from it. The
    // panel is both its QObject parent, which deletes it, and the screen it uses for dialogs and
    // notices.
    state_ = new AiImagePanelState(container_, project_, dialogs_, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    promptLabel_ = plainLabel(this);
    column->addWidget(promptLabel_);
    prompt_ = makePromptField(2, 4, this);
    promptLabel_->setBuddy(prompt_);
    column->addWidget(prompt_);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    aspect_ = new SegmentedChoice(this);
    aspect_->setObjectName(QStringLiteral("aspectChoice"));
    aspect_->setSegments({{QStringLiteral("9:16"), QStringLiteral("9:16")},
                          {QStringLiteral("1:1"), QStringLiteral("1:1")},
                          {QStringLiteral("16:9"), QStringLiteral("16:9")}},
                         state_->aspect());
    row->addWidget(aspect_);
    chooseImage_ = new QPushButton(shellIcon(QStringLiteral("image")), QString(), this);
    chooseImage_->setObjectName(QStringLiteral("chooseImageButton"));
    fromVideo_ = new QPushButton(shellIcon(QStringLiteral("movie")), QString(), this);
    fromVideo_->setObjectName(QStringLiteral("fromVideoButton"));
    row->addWidget(chooseImage_);
    row->addWidget(fromVideo_);
    chip_ = new QWidget(this);
    chip_->setObjectName(QStringLiteral("referenceChip"));
    chip_->setStyleSheet(QStringLiteral("#referenceChip { background: rgba(255,255,255,20); border-radius: 12px; }"));
    auto* chipRow = new QHBoxLayout(chip_);
    chipRow->setContentsMargins(10, 2, 4, 2);
    chipRow->setSpacing(4);
    chipLabel_ = plainLabel(chip_);
    chipLabel_->setObjectName(QStringLiteral("referenceChipLabel"));
    chipDelete_ = new QToolButton(chip_);
    chipDelete_->setObjectName(QStringLiteral("referenceChipDelete"));
    chipDelete_->setIcon(shellIcon(QStringLiteral("close")));
    chipDelete_->setAutoRaise(true);
    chipRow->addWidget(chipLabel_);
    chipRow->addWidget(chipDelete_);
    row->addStretch(1);
    generate_ = new QPushButton(shellIcon(QStringLiteral("auto_awesome")), QString(), this);
    generate_->setObjectName(QStringLiteral("generateButton"));
    generate_->setProperty("role", QStringLiteral("filled"));
    generate_->setDefault(true);
    row->addWidget(generate_);
    column->addLayout(row);
    // The reference gets its own line: beside the buttons its name would be cut short.
    auto* chipLine = new QHBoxLayout();
    chipLine->addWidget(chip_);
    chipLine->addStretch(1);
    column->addLayout(chipLine);

    hint_ = plainLabel(this);
    hint_->setObjectName(QStringLiteral("imageHint"));
    hint_->setProperty("role", QStringLiteral("secondary"));
    hint_->setStyleSheet(QStringLiteral("font-size: 11px;"));
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("busyBar"));
    // An equal minimum and maximum turn the bar into a moving busy indicator; the request reports
    // no percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    column->addWidget(progress_);

    auto* scroll = new QScrollArea(this);
    galleryScroll_ = scroll;
    // Lets the gallery widget follow the width of the scroll area; placeCards() picks the number
    // of columns from that width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    gallery_ = new QWidget(scroll);
    gallery_->setObjectName(QStringLiteral("imageGallery"));
    grid_ = new QGridLayout(gallery_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kGap);
    // Keeps a few tiles together in the top leading corner instead of spreading them over the free
    // space.
    grid_->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    scroll->setWidget(gallery_);
    column->addWidget(scroll, 1);
    empty_ = new EmptyStateView(shellIcon(QStringLiteral("image")), QString(), QString(), nullptr, this);
    empty_->setObjectName(QStringLiteral("imageGalleryEmpty"));
    // Same stretch as the scroll area: rebuildGallery() shows exactly one of the two, and that one
    // fills the rest of the panel.
    column->addWidget(empty_, 1);

    // Data flows one way, from the widgets to the state and from there to refresh(). refresh()
    // does not write the prompt or the aspect back, so typing never resets the cursor; a setter
    // called from elsewhere changes the state but not these two controls.
    connect(prompt_, &QPlainTextEdit::textChanged, state_, [this] { state_->setPrompt(prompt_->toPlainText()); });
    connect(aspect_, &SegmentedChoice::valueChanged, state_,
            [this](const QVariant& value) { state_->setAspect(value.toString()); });
    connect(chooseImage_, &QPushButton::clicked, state_, [this] { state_->chooseImage(); });
    connect(fromVideo_, &QPushButton::clicked, state_, [this] { state_->chooseFromVideo(); });
    connect(chipDelete_, &QToolButton::clicked, state_, [this] { state_->setReferenceImage(std::nullopt); });
    connect(generate_, &QPushButton::clicked, state_, [this] { state_->generate(); });
    connect(state_, &AiImagePanelState::changed, this, &AiImagePanel::refresh);

    // The member shares ownership of the query, which keeps the raw pointer in the connection
    // below valid for the panel's lifetime. The direct rebuildGallery() call then shows rows that
    // the query already holds, without waiting for a signal.
    generations_ = projectGenerationsProvider(container_, project_.id);
    connect(generations_.get(), &WatchedQueryBase::changed, this, &AiImagePanel::rebuildGallery);
    rebuildGallery();
    refresh();
}

// Writes every text and visibility from the current state, without regard to what changed. That
// makes it fit for state changes, language changes and showing the panel alike; the tiles
// translate themselves.
void AiImagePanel::refresh() {
    const auto l10n = AppLocalizations::of(this);
    promptLabel_->setText(l10n->promptLabel());
    prompt_->setPlaceholderText(l10n->eGDramaticThumbnail());
    chooseImage_->setText(l10n->chooseImage());
    fromVideo_->setText(l10n->useFrameFromVideo());
    chipDelete_->setToolTip(l10n->deleteAction());
    chipDelete_->setAccessibleName(l10n->deleteAction());
    const std::optional<QString>& reference = state_->referenceImage();
    chip_->setVisible(reference.has_value());
    chipLabel_->setText(reference ? referenceFileName(*reference) : QString());
    // The same button makes or edits: with a reference its label speaks of editing, while the
    // click runs generate() in both cases.
    generate_->setText(reference ? l10n->editImage() : l10n->generateAction());
    generate_->setEnabled(state_->canGenerate());
    hint_->setText(l10n->inputImagePromptEdits());
    progress_->setVisible(state_->busy());
    empty_->setTitle(l10n->noAIImagesYet());
}

// Compares the rows to show with the tiles on screen and replaces all tiles when they differ. The
// empty view and the scroll area are switched before the early return, so they are right even when
// the tiles stay.
void AiImagePanel::rebuildGallery() {
    const QList<GenerationRow> rows = galleryImages(generations_->value().value_or(QList<GenerationRow>()));
    QList<QString> ids;
    for (const GenerationRow& r : rows) ids.append(r.id);
    empty_->setVisible(rows.isEmpty());
    galleryScroll_->setVisible(!rows.isEmpty());
    // Only ids and their order are compared. A query signal that leaves them alone keeps the tiles
    // and avoids loading each picture again; a row changed under the same id does not refresh its
    // tile.
    if (ids == shownIds_ && cards_.size() == rows.size()) return;
    shownIds_ = ids;
    for (AiImageResultCard* card : cards_) {
        grid_->removeWidget(card);
        // Hiding takes the tile off the screen at once, while deleteLater() postpones its
        // destruction to the event loop, so a tile whose own event led here is not deleted under
        // its running handler.
        card->hide();
        card->deleteLater();
    }
    cards_.clear();
    for (const GenerationRow& r : rows) cards_.append(new AiImageResultCard(container_, project_, r, dialogs_, gallery_));
    // Zero is a count placeCards() can never compute, so it cannot return early. Otherwise an
    // unchanged column count would leave the new tiles out of the grid.
    columns_ = 0;
    placeCards();
}

void AiImagePanel::placeCards() {
    const int available = qMax(kTileWidth, galleryScroll_->width() - 2);
    // n tiles need n * 220 + (n - 1) * 8 pixels, so one gap is added before dividing by 228. At a
    // scroll width of 700, (698 + 8) / 228 gives 3 columns; the lower bound of one tile width on
    // the line above gives 228 / 228 = 1.
    const int columns = qMax(1, (available + kGap) / (kTileWidth + kGap));
    if (columns == columns_) return;
    columns_ = columns;
    // Taking a tile out of the layout does not delete it; each is added again at its new cell
    // below.
    for (AiImageResultCard* card : cards_) grid_->removeWidget(card);
    for (int i = 0; i < cards_.size(); ++i) {
        cards_[i]->setFixedSize(kTileWidth, kTileHeight);
        // Fills row by row in list order: with 3 columns, tile 4 goes to row 1, column 1.
        grid_->addWidget(cards_[i], i / columns, i % columns);
    }
}

void AiImagePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Runs on every resize step, but tiles move only when the number of columns changes.
    placeCards();
}

void AiImagePanel::showEvent(QShowEvent* event) {
    // A file deleted on disk leaves the gallery when the panel is shown again.
    rebuildGallery();
    refresh();
    QWidget::showEvent(event);
}

void AiImagePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
