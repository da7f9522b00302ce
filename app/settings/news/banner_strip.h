#pragma once
// The vendor's banners at the top of the projects home: one BannerCard per banner of
// bannersProvider, in list order. While the list loads, when it fails or when it is empty the strip
// takes no space. Banner texts are shown as plain text; a link opens only when it is http or https.

#include "app/settings/news/news_feed.h"
#include "app/settings/news/news_visuals.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class QLabel;
#include <QNetworkAccessManager>
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class BannersNotifier;
class LineClampLabel;
class ProviderContainer;

class BannerCard : public QFrame {
    Q_OBJECT
public:
    // Without `open` the card is not tappable and shows no open button; without `dismiss` no close
    // button.
    BannerCard(const Banner& banner, std::function<void()> open, std::function<void()> dismiss,
               const FeedPictures& pictures, QWidget* parent = nullptr);
    const Banner& banner() const { return banner_; }
    QPushButton* openButton() const { return openButton_; }
    QToolButton* closeButton() const { return closeButton_; }
    // Whether the banner's picture arrived (false: the tone icon shows).
    bool showsImage() const { return showsImage_; }
    // Whether the picture arrived or was given up (also when it was not fetched at all).
    bool isPictureSettled() const { return pictureSettled_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void placeOpenIcon();
    Banner banner_;
    std::function<void()> open_;
    std::function<void()> dismiss_;
    QLabel* picture_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    bool showsImage_ = false;
    bool pictureSettled_ = false;
};

class BannerStrip : public QWidget {
    Q_OBJECT
public:
    explicit BannerStrip(ProviderContainer& container, QWidget* parent = nullptr);
    QList<BannerCard*> cards() const;

private:
    void rebuild();
    std::shared_ptr<BannersNotifier> notifier_;
    FeedPictures pictures_;
    ProviderContainer* container_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace cutloom
