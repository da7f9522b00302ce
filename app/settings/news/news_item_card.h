#pragma once
// The inline video of a news item: the thumbnail under a dark layer with a play button; play opens
// an uploaded video from its own address, or asks yt-dlp for a direct stream address of a YouTube
// one, in the application's player in place. A failed lookup or start shows the cannot-play message
// with an open-in-browser button; play retries. The player exists only once the user played, and
// goes with the card: nothing of the video is fetched before. Only http and https stream addresses
// reach the player (the engine would open local files and its own protocols), and only those the
// feed's pictures may come from (the vendor's own address or a public web host): a YouTube page
// before yt-dlp fetches it, and, with the feed's HTTP client, every redirect of the stream address
// and every address its HLS playlist names before the player is given the address that answered.
//
// A video that opens but does not play counts as failed too: one whose picture has not moved
// kStartWaitMs after it was opened (a server that cannot send parts of the file, which the engine
// needs to reach its index), and one whose playback ends more than kEndSlackMs before its duration
// (a file cut short). An uploaded video's message and button name the browser, a YouTube video's
// name YouTube.

#include "app/settings/news/news_feed.h"
#include "app/settings/news/news_visuals.h"

#include <QFuture>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;

namespace cutloom {

class NewsCover;
class PlayerController;
class PlayerView;
class ProviderContainer;
class ProgressSpinner;

struct NewsVideoServices {
    // A direct stream address for a video page or file address.
    std::function<QFuture<QString>(const QString& url)> streamUrl;
    std::function<std::unique_ptr<PlayerController>()> createPlayer;
    // The cover's picture, and the rule of what the feed may have fetched, the video too (none
    // fetched when not set).
    FeedPictures pictures;
    // Opens the video's page outside the application (a notice in the card when nothing opens it).
    std::function<void(QWidget* context, const QUrl& url)> openLink;
};

// yt-dlp of the container and the application's player.
NewsVideoServices newsVideoServices(ProviderContainer& container);

class NewsItemCard : public QWidget {
    Q_OBJECT
public:
    NewsItemCard(const NewsItem& item, NewsVideoServices services, QWidget* parent = nullptr);
    ~NewsItemCard() override;

    static constexpr int kStartWaitMs = 10000;
    static constexpr qint64 kEndSlackMs = 500;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {640, 360}; }

    // NewsVideoCardState's steps, run when the user plays.
    bool isYouTube() const;
    void resolveStreamUrl();
    bool isBusy() const { return busy_; }
    const std::optional<QString>& errorText() const { return error_; }
    PlayerController* player() const { return player_.get(); }
    QPushButton* playButton() const { return play_; }
    QPushButton* browserButton() const { return browser_; }
    QLabel* cannotPlayLabel() const { return cannotPlay_; }

Q_SIGNALS:
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openPlayer(const QString& streamUrl);
    // Makes the player and opens the checked address in it.
    void startPlayer(const QUrl& url);
    void fail(const QString& error);
    void showState();
    void retranslate();
    void disposePlayer();
    // The open player gave up on the video: it goes, and the card shows why it cannot play.
    void playerFailed(const QString& reason);

    NewsItem item_;
    NewsVideoServices services_;
    std::unique_ptr<PlayerController> player_;
    QPointer<PlayerView> view_;
    QTimer* startWait_ = nullptr;
    bool busy_ = false;
    std::optional<QString> error_;
    NewsCover* cover_ = nullptr;
    QWidget* shade_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    QLabel* loading_ = nullptr;
    QPushButton* play_ = nullptr;
    QLabel* cannotPlay_ = nullptr;
    QPushButton* browser_ = nullptr;
};

}  // namespace cutloom
