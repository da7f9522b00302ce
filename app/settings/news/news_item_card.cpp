/*
 * Plays a feed video in place and moves the card between four looks, idle, busy, failed and
 * playing, which showState derives from busy_, error_ and player_. A press on play runs
 * resolveStreamUrl, then openPlayer, which checks the address, then startPlayer, which puts a
 * player and its view over the card. The asynchronous steps are continuations bound to the card,
 * and a refusal or failure on the way ends in fail, which leaves the play button up for another
 * try. A player that gives up later is taken down by playerFailed first. busy_ has to be false
 * again before the next step or fail runs.
 */
#include "app/settings/news/news_item_card.h"

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/core/web_address.h"
#include "app/l10n/localizations.h"
#include "app/player/media_player.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/settings/news/news_screen.h"
#include "app/settings/news/news_stream_check.h"
#include "app/tools/tool_providers.h"
#include "app/tools/yt_dlp_service.h"
#include "app/ui/async_content.h"
#include "app/ui/plain_text.h"
#include "app/ui/remote_picture.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/web_link.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

// The link opener keeps a pointer to the container, so the container must outlive the services and
// the cards that hold them.
NewsVideoServices newsVideoServices(ProviderContainer& container) {
    NewsVideoServices services;
    std::shared_ptr<YtDlpService> ytDlp;
    // A container that cannot give yt-dlp leaves the pointer null instead of throwing here. A
    // YouTube lookup then comes back as a failed future, which the card shows like any failed
    // lookup, and uploaded videos, which do not need yt-dlp, still play.
    try {
        ytDlp = container.read(ytDlpServiceProvider);
    } catch (...) {
    }
    services.streamUrl = [ytDlp](const QString& url) -> QFuture<QString> {
        if (!ytDlp) return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(AppFailure(QStringLiteral("yt-dlp"))));
        return ytDlp->streamUrl(url);
    };
    services.createPlayer = [] { return PlayerController::create(); };
    services.pictures = feedPictures(container);
    ProviderContainer* links = &container;
    services.openLink = [links](QWidget* context, const QUrl& url) { openWebLinkWithNotice(context, *links, url); };
    return services;
}

NewsItemCard::NewsItemCard(const NewsItem& item, NewsVideoServices services, QWidget* parent)
    : QWidget(parent), item_(item), services_(std::move(services)) {
    setObjectName(QStringLiteral("newsItemCard"));
    // Keeps the card out of the Tab order, while a click or resolveStreamUrl can still give it the
    // focus.
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Made before the shade, so that the shade is stacked above it. The cover is told it is no
    // video, since its painted badge would otherwise show behind the play button; its radius of 14
    // is the one in the shade's style sheet.
    cover_ = new NewsCover(item.thumbnailUrl, false, services_.pictures, 14, this);
    shade_ = new QWidget(this);
    shade_->setObjectName(QStringLiteral("newsVideoShade"));
    shade_->setAttribute(Qt::WA_StyledBackground, true);
    shade_->setStyleSheet(QStringLiteral("#newsVideoShade { background: rgba(0,0,0,102); border-radius: 14px; }"));
    auto* middle = new QVBoxLayout(shade_);
    middle->addStretch(1);
    spinner_ = new ProgressSpinner(32, 3, shade_);
    middle->addWidget(spinner_, 0, Qt::AlignHCenter);
    loading_ = plainLabel(shade_);
    loading_->setAlignment(Qt::AlignCenter);
    theme::setTextColour(loading_, Qt::white);
    middle->addSpacing(12);
    middle->addWidget(loading_, 0, Qt::AlignHCenter);
    play_ = new QPushButton(shade_);
    play_->setObjectName(QStringLiteral("newsPlay"));
    play_->setFixedSize(72, 72);
    play_->setIcon(shellIcon(QStringLiteral("play_arrow"), Qt::white, true));
    play_->setIconSize(QSize(40, 40));
    play_->setCursor(Qt::PointingHandCursor);
    play_->setStyleSheet(QStringLiteral("QPushButton#newsPlay { background: #FF4D6D; border-radius: 36px; border: none; }"
                                        "QPushButton#newsPlay:focus { border: 2px solid white; }"));
    connect(play_, &QPushButton::clicked, this, &NewsItemCard::resolveStreamUrl);
    middle->addWidget(play_, 0, Qt::AlignHCenter);
    cannotPlay_ = plainLabel(shade_);
    cannotPlay_->setObjectName(QStringLiteral("newsCannotPlay"));
    cannotPlay_->setAlignment(Qt::AlignCenter);
    cannotPlay_->setWordWrap(true);
    theme::setTextColour(cannotPlay_, Qt::white);
    middle->addSpacing(12);
    middle->addWidget(cannotPlay_);
    browser_ = new QPushButton(shade_);
    browser_->setObjectName(QStringLiteral("newsOpenInBrowser"));
    browser_->setFlat(true);
    browser_->setIcon(shellIcon(QStringLiteral("open_in_new")));
    connect(browser_, &QPushButton::clicked, this, [this] {
        if (services_.openLink) {
            services_.openLink(this, QUrl(item_.videoUrl));
        } else {
            openWebLink(QUrl(item_.videoUrl));
        }
    });
    middle->addWidget(browser_, 0, Qt::AlignHCenter);
    middle->addStretch(1);
    // Runs from startPlayer until the position first passes 0 or the player is disposed of. If it
    // runs out with a player still there, the video counts as failed.
    startWait_ = new QTimer(this);
    startWait_->setSingleShot(true);
    startWait_->setInterval(kStartWaitMs);
    connect(startWait_, &QTimer::timeout, this, [this] {
        if (player_) playerFailed(QStringLiteral("playback did not start"));
    });
    retranslate();
    showState();
}

bool NewsItemCard::isYouTube() const { return item_.videoSource == VideoSource::youtube; }

NewsItemCard::~NewsItemCard() { disposePlayer(); }

// The view shows the player, so it goes first. The destructor relies on this order too: player_ is
// a member and would be destroyed before QWidget deletes the child view. The call is harmless
// without a player, as deleting a null view does nothing.
void NewsItemCard::disposePlayer() {
    startWait_->stop();
    delete view_.data();
    if (player_) {
        player_->dispose();
        player_.reset();
    }
}

void NewsItemCard::resolveStreamUrl() {
    // One attempt at a time: a press during a lookup, or while a player exists, changes nothing.
    if (busy_ || player_) return;
    error_.reset();
    // Pressed from the keyboard: the card keeps the focus while the play button gives way to the
    // spinner, and hands it on to the player or back to the button.
    if (isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    if (!isYouTube()) {
        // An uploaded video plays from its own address: there is nothing to resolve.
        openPlayer(item_.videoUrl);
        return;
    }
    // yt-dlp fetches the page it is given: a page the feed's rule refuses is not handed to it.
    if (!services_.pictures.allowed || !isWebAddress(QUrl(item_.videoUrl.trimmed())) ||
        !services_.pictures.allowed(QUrl(item_.videoUrl.trimmed()))) {
        fail(QStringLiteral("the video's page is not the vendor's nor a public one: ") + QUrl(item_.videoUrl.trimmed()).host());
        return;
    }
    busy_ = true;
    showState();
    QFuture<QString> lookup;
    // A service that throws at once is turned into a failed future, so both kinds of failure reach
    // the same onFailed below and busy_ is cleared in one place.
    try {
        lookup = services_.streamUrl ? services_.streamUrl(item_.videoUrl)
                                     : QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(AppFailure(QString())));
    } catch (...) {
        lookup = QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
    // Bound to this card: once it has left the screen nothing below runs and no player is made.
    lookup
        .then(this,
              [this](const QString& stream) {
                  // No showState is needed here: openPlayer ends in a failure, a player or a
                  // second busy phase, and each of them calls it. The spinner therefore stays up
                  // from the lookup into the address check without the play button flashing
                  // between.
                  busy_ = false;
                  openPlayer(stream);
              })
        .onFailed(this, [this] {
            busy_ = false;
            fail(describeError(std::current_exception()));
        });
}

void NewsItemCard::openPlayer(const QString& streamUrl) {
    const QUrl url(streamUrl.trimmed());
    if (!isWebAddress(url)) {
        fail(QStringLiteral("not a web stream address"));
        return;
    }
    // The player fetches what the feed names as the pictures are fetched: from the vendor's own
    // address or a public web host, never from this machine or the local network on its word.
    if (!services_.pictures.allowed || !services_.pictures.allowed(url)) {
        fail(QStringLiteral("the video's address is not the vendor's nor a public one: ") + url.host());
        return;
    }
    if (!services_.pictures.http) {
        startPlayer(url);
        return;
    }
    // The engine would follow redirects and a playlist's addresses with no rule: where the address
    // leads is asked first, and the player gets the address that answered.
    busy_ = true;
    showState();
    checkStreamAddress(services_.pictures.http.data(), url, services_.pictures.allowed)
        .then(this,
              [this](const QUrl& answered) {
                  busy_ = false;
                  startPlayer(answered);
              })
        .onFailed(this, [this] {
            busy_ = false;
            fail(describeError(std::current_exception()));
        });
}

// player_ is set once a player really exists, so a factory that throws, gives null or is not set
// leaves the card without one, and play can be pressed again.
void NewsItemCard::startPlayer(const QUrl& url) {
    std::unique_ptr<PlayerController> player;
    try {
        player = services_.createPlayer ? services_.createPlayer() : nullptr;
    } catch (...) {
        fail(describeError(std::current_exception()));
        return;
    }
    if (!player) {
        fail(QStringLiteral("no player"));
        return;
    }
    player_ = std::move(player);
    connect(player_.get(), &PlayerController::loadFailed, this,
            [this](const QString&, const QString& reason) { playerFailed(reason); });
    PlayerController* opened = player_.get();
    connect(opened, &PlayerController::positionChanged, this, [this](qint64 ms) {
        // A report of position 0 does not prove that the picture moves, so the wait goes on until
        // a later one.
        if (ms > 0) startWait_->stop();
    });
    if (MediaPlayer* engine = opened->player()) {
        connect(engine, &MediaPlayer::endReported, this, [this, opened] {
            if (player_.get() != opened) return;
            const qint64 duration = opened->duration();
            const qint64 reached = opened->position();
            // With a duration of 60000 ms, an end at 59600 passes as normal because it is not
            // below 59500, while an end at 30000 is a failure. A duration of 0 gives nothing to
            // compare with and is not judged.
            if (duration > 0 && reached < duration - kEndSlackMs) {
                playerFailed(QStringLiteral("the video ends at %1 ms of %2 ms").arg(reached).arg(duration));
            }
        });
    }
    // Started before the source is opened, so the time spent opening counts towards the limit.
    startWait_->start();
    view_ = new PlayerView(player_.get(), nullptr, {}, this);
    view_->setGeometry(rect());
    view_->show();
    if (hasFocus()) view_->setFocus(Qt::OtherFocusReason);
    PlayerController* controller = player_.get();
    // The player may have been disposed of, or replaced after another press, while the source was
    // opening. The pointer comparison keeps a late answer from starting the wrong one, and a load
    // error leaves it unstarted.
    controller->openSource(url.toString(QUrl::FullyEncoded), 0).then(this, [this, controller] {
        if (player_.get() == controller && !controller->loadError()) controller->play();
    });
    showState();
}

void NewsItemCard::playerFailed(const QString& reason) {
    // Not inside the engine's report: the player goes once its signal has returned.
    QMetaObject::invokeMethod(this, [this, reason] {
        // Two reports can be queued for one player, such as a load failure and the timeout. The
        // first takes the player down and the second stops here.
        if (!player_) return;
        disposePlayer();
        fail(reason);
    }, Qt::QueuedConnection);
}

void NewsItemCard::fail(const QString& error) {
    // A failure without a text gets a word of its own, so that the log line and errorText() are
    // not blank.
    error_ = error.isEmpty() ? QStringLiteral("failed") : error;
    static const Logger log(QStringLiteral("News"));
    log.warning(QStringLiteral("news video cannot play: ") + item_.id, *error_);
    // Asked before showState, because hiding the focused widget moves the focus away and the
    // answer would be lost.
    const bool keyboard = hasFocus() || isAncestorOf(QApplication::focusWidget());
    showState();
    if (keyboard) play_->setFocus(Qt::OtherFocusReason);  // play again
}

// Busy shows the spinner and its text, idle the play button alone, and failed the play button with
// the message and the browser button. While a player exists, the shade is hidden and takes all of
// these with it. Call this after a change of busy_, error_ or player_; nothing else updates the
// look.
void NewsItemCard::showState() {
    const bool playing = player_ != nullptr;
    cover_->setVisible(!playing);
    shade_->setVisible(!playing);
    spinner_->setVisible(busy_);
    loading_->setVisible(busy_);
    play_->setVisible(!busy_);
    cannotPlay_->setVisible(!busy_ && error_.has_value());
    browser_->setVisible(!busy_ && error_.has_value());
    Q_EMIT stateChanged();
}

void NewsItemCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    loading_->setText(l10n->preparingVideo());
    play_->setToolTip(l10n->playVideo());
    cannotPlay_->setText(isYouTube() ? l10n->videoCantPlayInApp() : l10n->videoCantPlayOpenInBrowser());
    browser_->setText(isYouTube() ? l10n->watchOnYoutube() : l10n->openInBrowser());
}

void NewsItemCard::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A card made before it was placed takes the language of the screen it lands in.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
}

// The cover, the shade and the player's view overlap, so no layout places them and their sizes are
// set by hand. The view exists only during playback.
void NewsItemCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
    shade_->setGeometry(rect());
    if (view_) view_->setGeometry(rect());
}

}  // namespace cutloom
