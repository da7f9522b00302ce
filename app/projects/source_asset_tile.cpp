#include "app/projects/source_asset_tile.h"

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/core/timecode.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/projects/asset_transcription_status.h"
#include "app/sources/analysis_failure.h"
#include "app/sources/asset_activity.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/tools/tool_texts.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/flow_layout.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

constexpr int kRadius = 12;
constexpr int kPictureIcon = 40;
// Thumbnails are read at most this wide; a tile is never wider than 300 px.
constexpr int kThumbnailReadWidth = 600;


// The 16:9 picture area at the top of the tile: the thumbnail filling it (cropped), or a plain
// box with an icon. Its top corners follow the card's.
class TilePicture : public QWidget {
public:
    explicit TilePicture(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("tilePicture"));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void show(SourceAssetTile::Picture kind, const QImage& image) {
        kind_ = kind;
        image_ = image;
        update();
    }
    SourceAssetTile::Picture kind() const { return kind_; }
    // The duration badge and the spinner over the picture (either may be null).
    void setOverlays(QWidget* badge, QWidget* spinner) {
        badge_ = badge;
        spinner_ = spinner;
        placeOverlays();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    QSize minimumSizeHint() const override { return QSize(64, 36); }

protected:
    void resizeEvent(QResizeEvent*) override { placeOverlays(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        const QRectF r = rect();
        clip.moveTo(r.left(), r.bottom() + 1);
        clip.lineTo(r.left(), r.top() + kRadius);
        clip.arcTo(QRectF(r.left(), r.top(), 2 * kRadius, 2 * kRadius), 180, -90);
        clip.lineTo(r.right() + 1 - kRadius, r.top());
        clip.arcTo(QRectF(r.right() + 1 - 2 * kRadius, r.top(), 2 * kRadius, 2 * kRadius), 90, -90);
        clip.lineTo(r.right() + 1, r.bottom() + 1);
        clip.closeSubpath();
        p.setClipPath(clip);
        if (kind_ == SourceAssetTile::Picture::thumbnail && !image_.isNull()) {
            // Cover: scale to fill, crop the overflow around the centre.
            const QSizeF scaled = QSizeF(image_.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target((r.width() - scaled.width()) / 2, (r.height() - scaled.height()) / 2, scaled.width(),
                                scaled.height());
            p.drawImage(target, image_);
            return;
        }
        p.fillRect(r, theme::surface);
        const QRect icon((width() - kPictureIcon) / 2, (height() - kPictureIcon) / 2, kPictureIcon, kPictureIcon);
        const QColor colour(255, 255, 255, 97);
        const bool audio = kind_ == SourceAssetTile::Picture::audio;
        shellIcon(audio ? QStringLiteral("audiotrack") : QStringLiteral("movie"), colour).paint(&p, icon);
    }

private:
    void placeOverlays() {
        if (badge_) {
            badge_->adjustSize();
            // 6 px from the bottom right corner, in either reading direction.
            badge_->move(width() - badge_->width() - 6, height() - badge_->height() - 6);
            badge_->raise();
        }
        if (spinner_) {
            spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
            spinner_->raise();
        }
    }

    SourceAssetTile::Picture kind_ = SourceAssetTile::Picture::movie;
    QImage image_;
    QPointer<QWidget> badge_;
    QPointer<QWidget> spinner_;
};

void goTo(ProviderContainer& container, QWidget* context, const QString& location) {
    try {
        container.read(appNavigatorProvider)->go(location);
    } catch (...) {
        showSnack(context, describeError(std::current_exception()), true);
    }
}

}  // namespace

QString assetPagePath(const QString& projectId, const QString& assetId) {
    return QStringLiteral("/projects/") + projectId + QStringLiteral("/assets/") + assetId;
}

// ---- AssetCardMenu ----

AssetCardMenu::AssetCardMenu(ProviderContainer& container, MediaAsset asset, QWidget* parent)
    : QToolButton(parent), container_(container), asset_(std::move(asset)) {
    setObjectName(QStringLiteral("assetCardMenu"));
    setIcon(shellIcon(QStringLiteral("more_vert"), QColor(255, 255, 255, 179)));
    setIconSize(QSize(18, 18));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setPopupMode(QToolButton::InstantPopup);
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    menu_ = new QMenu(this);
    for (const QString& value : values()) {
        QAction* action = menu_->addAction(QString());
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, value] { select(value); });
    }
    menuFollowsDirectionOf(menu_, this);
    setMenu(menu_);
    retranslate();
}

QStringList AssetCardMenu::values() {
    return {QStringLiteral("reveal"), QStringLiteral("reanalyze"), QStringLiteral("delete")};
}

void AssetCardMenu::setAsset(MediaAsset asset) { asset_ = std::move(asset); }

void AssetCardMenu::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    const QList<QAction*> actions = menu_->actions();
    actions[0]->setText(l10n->revealFileIn(tooltexts::fileManagerName(*l10n)));
    actions[1]->setText(l10n->analyzeAgain());
    actions[2]->setText(l10n->deleteAction());
}

void AssetCardMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QToolButton::changeEvent(event);
}

void AssetCardMenu::showEvent(QShowEvent* event) {
    retranslate();
    QToolButton::showEvent(event);
}

QFuture<void> AssetCardMenu::select(const QString& value) {
    const MediaAsset asset = asset_;
    ProviderContainer* container = &container_;
    const auto done = [](QFuture<bool> run) { return run.then([](bool) {}); };
    if (value == QLatin1String("reveal")) {
        return done(runLoggingErrors(this, [asset] { return openInFileExplorer(asset.localPath); }));
    }
    if (value == QLatin1String("reanalyze")) {
        return done(runLoggingErrors(this, [container, asset] {
            // The job runs on in the queue; the entry ends once it is queued.
            container->read(mediaImportProvider)->enqueueAnalyze(asset, false);
            return QtFuture::makeReadyFuture();
        }));
    }
    if (value == QLatin1String("delete")) {
        const auto l10n = AppLocalizations::of(this);
        QPointer<AssetCardMenu> self(this);
        const QString message = asset.linked ? l10n->mediaRemovedFromProject() : l10n->mediaAndCopyDeleted();
        return showConfirmDialog(this, l10n->deleteMedia(), message, l10n->deleteAction(), true)
            .then(QCoreApplication::instance(),
                  [self, container, asset](bool confirmed) -> QFuture<void> {
                      if (!confirmed) return QtFuture::makeReadyFuture();
                      // The tile may be gone by the time the deletion fails: the notice then goes
                      // nowhere, the log still has it.
                      return runLoggingErrors(self.data(),
                                              [container, asset] {
                                                  return container->read(projectRepositoryProvider)->deleteAsset(asset.id);
                                              })
                          .then([](bool) {});
                  })
            .unwrap();
    }
    return QtFuture::makeReadyFuture();
}

// ---- SourceAssetTile ----

SourceAssetTile::SourceAssetTile(ProviderContainer& container, MediaAsset asset, bool transcribed, QWidget* parent)
    : QFrame(parent), container_(container), asset_(std::move(asset)), transcribed_(transcribed) {
    setObjectName(QStringLiteral("sourceAssetTile"));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);

    picture_ = new TilePicture(this);
    column->addWidget(picture_);

    auto* titleRow = new QHBoxLayout;
    titleRow_ = titleRow;
    titleRow->setSpacing(4);
    placeTitleRow();
    title_ = new LineClampLabel(QString(), 2, this);
    title_->setObjectName(QStringLiteral("tileTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));
    titleRow->addWidget(title_, 1, Qt::AlignTop);
    menu_ = new AssetCardMenu(container_, asset_, this);
    titleRow->addWidget(menu_, 0, Qt::AlignTop);
    column->addLayout(titleRow);

    chipRow_ = new QWidget(this);
    chipLayout_ = new FlowLayout(4, chipRow_);
    chipLayout_->setContentsMargins(12, 0, 12, 0);
    column->addWidget(chipRow_);

    // A failed copy or analysis: its reason across the tile's width, the retry under it. Beside the
    // retry the reason would be left a narrow column that runs past the tile's fixed height; the
    // reason keeps to three lines, the whole of it in the tool tip when cut.
    failureRow_ = new QWidget(this);
    failureRow_->setObjectName(QStringLiteral("failureRow"));
    auto* failureColumn = new QVBoxLayout(failureRow_);
    failureColumn->setContentsMargins(12, 0, 12, 0);
    failureColumn->setSpacing(2);
    failureLabel_ = new LineClampLabel(QString(), 3, failureRow_);
    failureLabel_->setObjectName(QStringLiteral("failureText"));
    theme::setTextStyle(failureLabel_, 12, 400, theme::error);
    failureColumn->addWidget(failureLabel_);
    retryButton_ = new QPushButton(failureRow_);
    retryButton_->setObjectName(QStringLiteral("retryButton"));
    retryButton_->setIcon(shellIcon(QStringLiteral("refresh")));
    retryButton_->setProperty("flat", true);
    retryButton_->setCursor(Qt::PointingHandCursor);
    connect(retryButton_, &QPushButton::clicked, this, [this] { retry(); });
    // At the reading side, as the reason starts.
    failureColumn->addWidget(retryButton_, 0, Qt::AlignLeft);
    column->addWidget(failureRow_);

    column->addStretch(1);
    statusSlot_ = new QVBoxLayout;
    statusSlot_->setContentsMargins(12, 0, 12, 0);
    column->addLayout(statusSlot_);

    try {
        activity_ = container_.read(assetActivityProvider);
    } catch (...) {
        // A container without the import's activity: the tile shows what the row and the disk say.
    }
    if (activity_) {
        connect(activity_.get(), &AssetActivity::changed, this, [this](const QString& assetId) {
            if (assetId != asset_.id) return;
            rebuild();
            // A copy that ended brought its file, one that failed took its part away.
            checkFile();
        });
    }

    rebuild();
    checkFile();
}

bool SourceAssetTile::isBusy() const { return activity_ && activity_->isBusy(asset_.id); }

bool SourceAssetTile::isCopying() const {
    if (!activity_) return false;
    const auto state = activity_->stateOf(asset_.id);
    return state && state->phase == AssetActivity::Phase::copying;
}

void SourceAssetTile::retry() {
    if (isBusy()) return;
    const MediaAsset asset = asset_;
    ProviderContainer* container = &container_;
    runLoggingErrors(this, [container, asset] {
        // The job runs on in the queue; the tile follows it through the activity.
        container->read(mediaImportProvider)->retryImport(asset);
        return QtFuture::makeReadyFuture();
    });
}

std::optional<QString> SourceAssetTile::shownFailure() const {
    std::optional<AssetActivity::State> state;
    if (activity_) state = activity_->stateOf(asset_.id);
    if (state && state->phase == AssetActivity::Phase::failed) return state->error;
    if (state || !asset_.analysisError || asset_.analysisError->isEmpty()) return std::nullopt;
    return analysisFailureText(*AppLocalizations::of(this), *asset_.analysisError);
}

void SourceAssetTile::rebuildFailure() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<QString> failure = shownFailure();
    // A copy into the project that is not there can always be made again from the chosen file.
    const bool copied = !asset_.linked && asset_.sourceType == QLatin1String("local");
    const bool offerRetry = !isBusy() && (failure || (isMissing() && copied));
    failureLabel_->setFullText(failure.value_or(QString()));
    failureLabel_->setVisible(failure && !failure->isEmpty());
    retryButton_->setText(l10n->retryAction());
    retryButton_->setVisible(offerRetry);
    failureRow_->setVisible(offerRetry);
}

SourceAssetTile::~SourceAssetTile() = default;

void SourceAssetTile::setInput(MediaAsset asset, bool transcribed) {
    if (asset == asset_ && transcribed == transcribed_) return;
    asset_ = std::move(asset);
    transcribed_ = transcribed;
    menu_->setAsset(asset_);
    rebuild();
    // A new row (a new thumbnail, a file that moved, a re-analysis) has its files looked at again.
    checkFile();
}

void SourceAssetTile::checkFile() {
    const quint64 ticket = ++checkTicket_;
    const QString path = asset_.localPath;
    const QString thumbnail = asset_.thumbnailPath.value_or(QString());
    QPointer<SourceAssetTile> self(this);
    QtConcurrent::run([path, thumbnail] {
        FileFacts facts;
        facts.path = path;
        facts.thumbnailPath = thumbnail;
        facts.exists = !path.isEmpty() && QFileInfo(path).isFile();
        if (!thumbnail.isEmpty() && QFileInfo(thumbnail).isFile()) {
            QImageReader reader(thumbnail);
            reader.setAutoTransform(true);
            const QSize size = reader.size();
            if (size.width() > kThumbnailReadWidth) {
                reader.setScaledSize(size.scaled(kThumbnailReadWidth, size.height(), Qt::KeepAspectRatio));
            }
            facts.thumbnail = reader.read();
        }
        return facts;
    }).then(this, [self, ticket](const FileFacts& facts) {
        if (!self || ticket != self->checkTicket_) return;
        if (self->checked_ && *self->checked_ == facts) return;  // nothing new on disk
        self->checked_ = facts;
        self->rebuild();
        Q_EMIT self->fileChecked();
    });
}

SourceAssetTile::Picture SourceAssetTile::picture() const {
    return static_cast<TilePicture*>(picture_)->kind();
}

QList<TagChip*> SourceAssetTile::chips() const {
    return chipRow_->findChildren<TagChip*>(QString(), Qt::FindDirectChildrenOnly);
}

void SourceAssetTile::rebuild() {
    ++rebuilds_;
    const bool probed = isProbed();
    const bool missing = isMissing();
    // The picture from the last check only while it is of the current thumbnail path.
    const bool thumbnailKnown = checked_ && checked_->thumbnailPath == asset_.thumbnailPath.value_or(QString()) &&
                                !checked_->thumbnail.isNull();
    Picture kind = Picture::movie;
    if (thumbnailKnown) {
        kind = Picture::thumbnail;
    } else if (probed && !asset_.width) {
        kind = Picture::audio;
    }
    static_cast<TilePicture*>(picture_)->show(kind, thumbnailKnown ? checked_->thumbnail : QImage());

    if (probed) {
        if (!badge_) {
            badge_ = plainLabel(picture_);
            badge_->setObjectName(QStringLiteral("durationBadge"));
            badge_->setStyleSheet(QStringLiteral("color: white; font-size: 12px; padding: 2px 6px; border-radius: 4px;"
                                                 "background-color: rgba(0, 0, 0, 138);"));
            badge_->show();
        }
        badge_->setText(formatTimeLabel(asset_.durationMs, false));
    } else if (badge_) {
        delete badge_;
        badge_ = nullptr;
    }
    // The copy or the analysis is still running: a spinner. Without word of either, the file decides:
    // a file that is there is still to be analysed, a file that is gone brings nothing more.
    const bool failed = shownFailure().has_value();
    if (!probed && (isBusy() || (!failed && !missing))) {
        if (!spinner_) {
            spinner_ = new ProgressSpinner(28, 3, picture_);
            spinner_->show();
        }
    } else if (spinner_) {
        delete spinner_;
        spinner_ = nullptr;
    }
    static_cast<TilePicture*>(picture_)->setOverlays(badge_, spinner_);

    title_->setFullText(asset_.title);
    rebuildChips();
    rebuildFailure();

    if (probed && !missing) {
        if (!status_) {
            status_ = new AssetTranscriptionStatus(container_, asset_, transcribed_, this);
            statusSlot_->addWidget(status_);
        } else {
            status_->setInput(asset_, transcribed_);
        }
    } else if (status_) {
        delete status_;
        status_ = nullptr;
    }
    setCursor(isOpenable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(missing ? plainToolTip(asset_.localPath) : QString());
}

void SourceAssetTile::rebuildChips() {
    const auto l10n = AppLocalizations::of(this);
    for (TagChip* chip : chips()) delete chip;
    QString source;
    if (asset_.sourceType == QLatin1String("url")) {
        source = QStringLiteral("URL");
    } else if (asset_.sourceType == QLatin1String("drive")) {
        source = QStringLiteral("Drive");
    } else if (asset_.sourceType == QLatin1String("ai")) {
        source = l10n->aiGenerated();
    } else {
        source = asset_.linked ? l10n->localLinked() : l10n->localLabel();
    }
    const QColor plain(255, 255, 255, 179);
    chipLayout_->addWidget(new TagChip(source, theme::blue, QIcon(), chipRow_));
    if (asset_.width) {
        chipLayout_->addWidget(new TagChip(QString::number(*asset_.width) + QLatin1Char('x') +
                                               QString::number(asset_.height.value_or(0)),
                                           plain, QIcon(), chipRow_));
    }
    if (asset_.sizeBytes > 0) chipLayout_->addWidget(new TagChip(formatByteSize(asset_.sizeBytes), plain, QIcon(), chipRow_));
    // While the copy runs its file is not there yet by design; after a copy that failed the chosen
    // file is intact and only the copy is not there, which the chip says.
    if (isMissing() && !isCopying()) {
        std::optional<AssetActivity::State> state;
        if (activity_) state = activity_->stateOf(asset_.id);
        const bool copyFailed = state && state->phase == AssetActivity::Phase::failed && state->copyFailed;
        auto* chip = new TagChip(copyFailed ? l10n->copyFailedChip() : l10n->fileMissing(), theme::error, QIcon(), chipRow_);
        chip->setObjectName(copyFailed ? QStringLiteral("copyFailedChip") : QStringLiteral("missingChip"));
        chipLayout_->addWidget(chip);
    }
    for (TagChip* chip : chips()) chip->show();
}

void SourceAssetTile::open() {
    if (!isOpenable()) return;
    goTo(container_, this, assetPagePath(asset_.projectId, asset_.id));
}

void SourceAssetTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, underMouse() && isOpenable() ? 46 : 20), 1));
    p.setBrush(theme::surfaceHigh);
    p.drawRoundedRect(card, kRadius, kRadius);
    if (hasFocus()) theme::paintFocusRing(p, card, kRadius);
}

void SourceAssetTile::mousePressEvent(QMouseEvent* event) {
    // Taken, so that the release comes back here.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void SourceAssetTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
    QFrame::mouseReleaseEvent(event);
}

void SourceAssetTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        open();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void SourceAssetTile::placeTitleRow() {
    // The title keeps the card's inner margin at the reading side, the menu sits nearer the edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    titleRow_->setContentsMargins(rtl ? 8 : 12, 0, rtl ? 12 : 8, 0);
}

void SourceAssetTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        rebuildChips();
        rebuildFailure();
    }
    if (event->type() == QEvent::LayoutDirectionChange) placeTitleRow();
    QFrame::changeEvent(event);
}

void SourceAssetTile::showEvent(QShowEvent* event) {
    // The chips speak the language of the scope the tile is shown in.
    rebuildChips();
    rebuildFailure();
    // Shown again (the tab was left): the file may have gone or come back meanwhile.
    if (checked_) checkFile();
    QFrame::showEvent(event);
}

}  // namespace cutloom
