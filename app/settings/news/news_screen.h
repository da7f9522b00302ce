#pragma once
// The news screen (route "/news"): the vendor's items as cards with a filter by kind, laid out in
// one to four columns; a card opens the item's page. The list comes from newsListProvider; its
// refresh keeps the shown list until the new one (or the error) arrives. Feed texts are plain text.

#include "app/settings/news/news_feed.h"
#include "app/settings/news/news_visuals.h"

#include <QFrame>
#include <QLayout>
#include <QPointer>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace cutloom {

class AsyncContent;
class LineClampLabel;
class NewsListNotifier;
class ProviderContainer;
class TagChip;

// A 16:9 box filled with the dark fill, the thumbnail cropped to cover it when it loads, and for
// video items a red play badge in the middle.
class NewsCover : public QWidget {
    Q_OBJECT
public:
    NewsCover(const QString& thumbnailUrl, bool isVideo, const FeedPictures& pictures, qreal radius = 0,
              QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }
    bool showsPicture() const { return !image_.isNull(); }
    // Whether the thumbnail arrived or was given up (also when it was not fetched at all).
    bool isPictureSettled() const { return pictureSettled_; }
    bool isVideo() const { return isVideo_; }

Q_SIGNALS:
    void pictureSettled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    bool pictureSettled_ = false;
    bool isVideo_;
    qreal radius_;
};

// Rows of equal columns: floor(width / 360) clamped to 1..4, 16 px apart both ways.
class NewsGridLayout : public QLayout {
public:
    explicit NewsGridLayout(QWidget* parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~NewsGridLayout() override;
    static int columnsFor(int width);
    static int cardWidthFor(int width);

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items_;
};

// The card of one item; Enter, Space or a click opens the item's page.
class NewsCard : public QFrame {
    Q_OBJECT
public:
    NewsCard(const NewsItem& item, const FeedPictures& pictures, std::function<void(const QString&)> open,
             QWidget* parent = nullptr);
    const NewsItem& item() const { return item_; }
    NewsCover* cover() const { return cover_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    NewsItem item_;
    std::function<void(const QString&)> open_;
    NewsCover* cover_ = nullptr;
    TagChip* kindChip_ = nullptr;
    TagChip* pinnedChip_ = nullptr;
    QLabel* date_ = nullptr;
    QLabel* action_ = nullptr;
};

class NewsScreen : public QWidget {
    Q_OBJECT
public:
    explicit NewsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    // Reruns the list with force (the refresh button).
    QFuture<void> refresh();
    std::optional<AnnouncementKind> filter() const { return filter_; }
    void setFilter(std::optional<AnnouncementKind> kind);
    AsyncContent* content() const { return content_; }
    QList<NewsCard*> cards() const;
    QList<QPushButton*> chips() const { return chips_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();
    QWidget* buildList(const QList<NewsItem>& items);
    void retranslate();

    ProviderContainer& container_;
    std::shared_ptr<NewsListNotifier> notifier_;
    FeedPictures pictures_;
    std::optional<AnnouncementKind> filter_;
    QLabel* title_ = nullptr;
    QToolButton* refresh_ = nullptr;
    AsyncContent* content_ = nullptr;
    QList<QPushButton*> chips_;
};

}  // namespace cutloom
