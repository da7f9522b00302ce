/*
 * Shows one media asset with its transcript and keeps the player on the right path for it. Both
 * callbacks given to AssetViewerLoading end in update(), which switches to the not-found view for
 * an empty row, or builds the page at the first asset and afterwards only passes new rows to it.
 * From there the row goes to AssetViewerScreenState::show(), which opens a path only when it
 * differs from the last one. A load failure returns through onLoadFailed(), which tries the source
 * file before it reports. The page's widgets use the player that the state owns, so the state is
 * created before them and deleted before them.
 */
#include "app/projects/asset_screen.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/core/provider_container.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/l10n/localizations.h"
#include "app/projects/asset_transcript_panel.h"
#include "app/projects/asset_viewer_loading.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

// ---- AssetViewerScreenState ----

AssetViewerScreenState::AssetViewerScreenState(std::unique_ptr<PlayerController> player, QObject* parent)
    : QObject(parent), player_(std::move(player)) {
    // A null player is accepted: nothing is connected here, and show() then returns false.
    if (player_) connect(player_.get(), &PlayerController::loadFailed, this, &AssetViewerScreenState::onLoadFailed);
}

AssetViewerScreenState::~AssetViewerScreenState() {
    if (player_) {
        // Cut before dispose(), so that a failure reported while the player shuts down cannot
        // reach onLoadFailed() and open another file.
        disconnect(player_.get(), nullptr, this, nullptr);
        player_->dispose();
    }
}

QString AssetViewerScreenState::playablePath(const MediaAsset& asset) {
    // A proxy path that is set but empty counts as no proxy.
    if (asset.proxyPath && !asset.proxyPath->isEmpty()) return *asset.proxyPath;
    return asset.localPath;
}

bool AssetViewerScreenState::show(const MediaAsset& asset) {
    // Kept even when nothing is opened below, because onLoadFailed() takes the proxy and file
    // paths from this row.
    asset_ = asset;
    QString path = playablePath(asset);
    // A proxy that failed once is not tried again on every change of the row.
    if (failedProxy_ && path == *failedProxy_) path = asset.localPath;
    // Example: proxy p.mp4 failed and a.mov was opened in its place. The next row with that proxy
    // is turned into a.mov above, equals opened_, and leaves playback alone; a row with a new
    // proxy p2.mp4 differs and is opened.
    if (path.isEmpty() || opened_ == path || !player_) return false;
    // Recorded before openSource(), so that a failure reported from inside that call already
    // matches opened_ and is not dropped as stale.
    opened_ = path;
    player_->setFrameRate(asset.fps.value_or(30.0));
    player_->openSource(path);
    return true;
}

void AssetViewerScreenState::onLoadFailed(const QString& path, const QString& reason) {
    // A failure can arrive for a path that has been replaced since; only the one for the current
    // path counts.
    if (!opened_ || path != *opened_ || !asset_) return;
    const QString file = asset_->localPath;
    // The file must exist as a path and differ from the failed one, or the fallback would open the
    // same failing path again.
    if (asset_->proxyPath && path == *asset_->proxyPath && !file.isEmpty() && file != path) {
        // The proxy is unreadable or gone (a cache cleared by hand): play the source itself.
        failedProxy_ = path;
        opened_ = file;
        player_->openSource(file);
        return;
    }
    // opened_ keeps the failed path, so later rows with that path do not retry it or repeat the
    // notice.
    Q_EMIT openFailed(path, reason);
}

// ---- AssetScreen ----

AssetScreen::AssetScreen(ProviderContainer& container, QString projectId, QString assetId, QWidget* parent)
    : AssetScreen(container, std::move(projectId), std::move(assetId), PlayerController::create(), parent) {}

AssetScreen::AssetScreen(ProviderContainer& container, QString projectId, QString assetId,
                         std::unique_ptr<PlayerController> player, QWidget* parent)
    : QWidget(parent), container_(container), projectId_(std::move(projectId)), assetId_(std::move(assetId)) {
    setObjectName(QStringLiteral("assetScreen"));
    state_ = new AssetViewerScreenState(std::move(player), this);
    connect(state_, &AssetViewerScreenState::openFailed, this, [this](const QString& path, const QString& reason) {
        // The engine's reason goes to the log; the page names the file.
        static const Logger log(QStringLiteral("AssetScreen"));
        log.warning(QStringLiteral("Cannot open ") + path, reason);
        showSnack(this, AppLocalizations::of(this)->cantRead(QFileInfo(path).fileName()), true);
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first callback has to run before the second: it creates stack_, which update() uses
    // without a check.
    loading_ = new AssetViewerLoading(
        container_, assetId_,
        [this](const std::optional<MediaAsset>& asset) {
            QWidget* body = buildBody();
            update(asset);
            return body;
        },
        [this](QWidget*, const std::optional<MediaAsset>& asset) { update(asset); }, this);
    layout->addWidget(loading_);
}

// The state is a child object, but left to the base destructor it would be deleted along with the
// widgets that use its player.
AssetScreen::~AssetScreen() {
    // The player goes first, as the clipping workspace's does; the views then let go of it.
    delete state_;
    state_ = nullptr;
}

AssetScreen::View AssetScreen::view() const {
    // stack_ stays null until the first callback of the loading widget has run buildBody().
    if (!stack_) return View::loading;
    return stack_->currentWidget() == notFound_ ? View::notFound : View::asset;
}

QWidget* AssetScreen::buildBody() {
    stack_ = new QStackedWidget;
    // The title is empty until retranslate() sets it, so creation and a language change share one
    // place for the text.
    notFound_ = new EmptyStateView(shellIcon(QStringLiteral("movie")), QString());
    stack_->addWidget(notFound_);
    retranslate();
    return stack_;
}

// Runs once per screen; the page is then kept, so later rows change the title and transcript
// without rebuilding the video.
QWidget* AssetScreen::buildPage(const MediaAsset& asset) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("assetTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setIcon(shellIcon(QStringLiteral("arrow_back")));
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    connect(back_, &QToolButton::clicked, this, &AssetScreen::goBack);
    title_ = new DirectionLabel(bar);
    title_->setText(asset.title);
    title_->setObjectName(QStringLiteral("assetTitle"));
    title_->setProperty("role", QStringLiteral("title"));
    // A title that looks like HTML shows as typed; QLabel's automatic format would render it.
    title_->setTextFormat(Qt::PlainText);
    row->addWidget(back_);
    row->addWidget(title_, 1);
    column->addWidget(bar);

    auto* split = new QWidget;
    auto* panes = new QHBoxLayout(split);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);
    playerView_ = new PlayerView(state_->player(), nullptr);
    // Stretch 5 against 4 below: of 901 pixels the divider takes 1, leaving 500 for the player and
    // 400 for the transcript.
    panes->addWidget(playerView_, 5);
    auto* divider = new QFrame(split);
    divider->setObjectName(QStringLiteral("assetDivider"));
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 31); border: none;"));
    panes->addWidget(divider);
    transcript_ = new AssetTranscriptPanel(container_, asset, state_->player());
    panes->addWidget(transcript_, 4);
    // The fractions hold whatever the panes ask for: a selection bar that comes with a selected word
    // (or a long transcript line) does not push the divider.
    for (QWidget* pane : {static_cast<QWidget*>(playerView_), static_cast<QWidget*>(transcript_)}) {
        // Ignored applies to the width only; each pane keeps its own vertical policy.
        pane->setSizePolicy(QSizePolicy::Ignored, pane->sizePolicy().verticalPolicy());
    }
    // Space plays and pauses, the arrows seek, anywhere on the page but in a text field.
    column->addWidget(new PlayerShortcuts(state_->player(), split), 1);
    return page;
}

void AssetScreen::update(const std::optional<MediaAsset>& asset) {
    if (!asset) {
        // Deleted while shown: nothing plays on behind the not-found view.
        if (page_ && state_->player()) state_->player()->pause();
        // The page stays in the stack. If the row comes back with the same path, show() opens
        // nothing and the video is still paused.
        stack_->setCurrentWidget(notFound_);
        return;
    }
    // The view first: the player loads into a picture that exists (it waits for it to be drawn).
    if (!page_) {
        page_ = buildPage(*asset);
        stack_->addWidget(page_);
        // The back button exists only now, so its tooltip and its arrow for the layout direction
        // are set here.
        retranslate();
    } else {
        title_->setText(asset->title);
        transcript_->setAsset(*asset);
    }
    state_->show(*asset);
    stack_->setCurrentWidget(page_);
}

void AssetScreen::goBack() {
    try {
        // An exception must not escape from a slot into Qt's event handling, so any failure ends
        // as a notice.
        container_.read(appNavigatorProvider)->go(projectPath(projectId_));
    } catch (...) {
        showSnack(this, describeError(std::current_exception()), true);
    }
}

// Runs before the page exists, and on showing possibly before the body does, hence the null
// checks.
void AssetScreen::retranslate() {
    if (notFound_) notFound_->setTitle(AppLocalizations::of(this)->mediaNotFound());
    if (back_) {
        back_->setToolTip(AppLocalizations::of(this)->back());
        back_->setIcon(backArrowIcon(layoutDirection()));
    }
}

void AssetScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
    QWidget::changeEvent(event);
}

void AssetScreen::showEvent(QShowEvent* event) {
    retranslate();
    QWidget::showEvent(event);
}

}  // namespace cutloom
