#pragma once
// The page of one news item (route "/news/:id"): its video (inline player) or cover, the kind tag
// and date, the title, the article through MiniHtmlView and the outside link. The item is looked up
// in the shared list of newsListProvider, so opening the page asks the network nothing.

#include "app/settings/news/news_feed.h"
#include "app/settings/news/news_item_card.h"
#include "app/ui/mini_html_view.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class QLabel;
#include <QNetworkAccessManager>
class QToolButton;

namespace cutloom {

class AsyncContent;
class MiniHtmlView;
class NewsItemCard;
class NewsListNotifier;
class ProviderContainer;
struct NewsVideoServices;

class NewsDetailScreen : public QWidget {
    Q_OBJECT
public:
    NewsDetailScreen(ProviderContainer& container, QString id, QWidget* parent = nullptr);
    ~NewsDetailScreen() override;
    // Tests replace the video services before the item's page is built.
    void setVideoServices(const NewsVideoServices& services);

    const QString& id() const { return id_; }
    AsyncContent* content() const { return content_; }
    MiniHtmlView* article() const { return article_; }
    NewsItemCard* video() const { return video_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    QWidget* buildPage(const NewsItem& item);
    void retranslate();

    ProviderContainer& container_;
    QString id_;
    std::shared_ptr<NewsListNotifier> notifier_;
    std::unique_ptr<NewsVideoServices> services_;
    FeedPictures pictures_;
    QUrl base_;
    QLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
    AsyncContent* content_ = nullptr;
    QPointer<MiniHtmlView> article_;
    QPointer<NewsItemCard> video_;
};

}  // namespace cutloom
