/*
 * Shows one news item, found by its id in the list that the shared NewsListNotifier holds. The
 * constructor builds the bar and the content area, connects the notifier's changed signal to
 * follow() and queues a first run of it. follow() turns the notifier's state into a loading, error
 * or data view; with data it hands the matching item to buildPage(), which makes a whole new
 * widget tree for each run. Pictures, links and video go through helpers set up from the
 * container, so the screen itself only wires them together.
 */
#include "app/settings/news/news_detail_screen.h"

#include "app/core/core_providers.h"
#include "app/data/vendor_api.h"
#include "app/l10n/localizations.h"
#include "app/publish/schedule_times.h"
#include "app/settings/news/news_clients.h"
#include "app/settings/news/news_item_card.h"
#include "app/settings/news/news_screen.h"
#include "app/settings/news/news_visuals.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/mini_html_view.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/web_link.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

NewsDetailScreen::NewsDetailScreen(ProviderContainer& container, QString id, QWidget* parent)
    : QWidget(parent), container_(container), id_(std::move(id)) {
    setObjectName(QStringLiteral("newsDetailScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* head = new QHBoxLayout(bar);
    head->setContentsMargins(8, 12, 16, 12);
    back_ = new QToolButton(bar);
    back_->setObjectName(QStringLiteral("newsBack"));
    back_->setAutoRaise(true);
    // Goes to the list route by name, so it works whatever was open before. The catch keeps an
    // exception from leaving a Qt slot, which Qt does not support; the click then does nothing.
    connect(back_, &QToolButton::clicked, this, [this] {
        try {
            container_.read(appNavigatorProvider)->go(QStringLiteral("/news"));
        } catch (...) {
        }
    });
    head->addWidget(back_);
    title_ = appBarTitle(bar);
    head->addWidget(title_);
    head->addStretch(1);
    outer->addWidget(bar);
    content_ = new AsyncContent(this);
    content_->setObjectName(QStringLiteral("newsDetailContent"));
    outer->addWidget(content_, 1);
    pictures_ = feedPictures(container);
    // A container that cannot give a base leaves base_ an empty URL, and the page still opens.
    try {
        base_ = *container.read(vendorApiBaseUrlProvider);
    } catch (...) {
    }
    // If the read throws, notifier_ stays null and the error is shown. This needs content_ to
    // exist already, so the block has to come after the widgets are made.
    try {
        notifier_ = container.read(newsListProvider);
        connect(notifier_.get(), &NewsListNotifier::changed, this, &NewsDetailScreen::follow);
    } catch (...) {
        content_->setError(std::current_exception());
    }
    retranslate();
    // Built from the event loop, so that a test (or the caller) can still replace the services.
    QMetaObject::invokeMethod(this, &NewsDetailScreen::follow, Qt::QueuedConnection);
}

NewsDetailScreen::~NewsDetailScreen() = default;

// Keeps its own copy. buildPage() makes the default services only while services_ is null, so a
// set given before the first page with a video is the one that page uses.
void NewsDetailScreen::setVideoServices(const NewsVideoServices& services) {
    services_ = std::make_unique<NewsVideoServices>(services);
}

void NewsDetailScreen::follow() {
    // Without a notifier the constructor has already put its error into the content, and returning
    // here leaves it on show.
    if (!notifier_) return;
    const FeedValue<NewsItem>& value = notifier_->value();
    switch (value.status) {
    case FeedValue<NewsItem>::Status::loading: content_->setLoading(); return;
    case FeedValue<NewsItem>::Status::error: content_->setError(value.error); return;
    case FeedValue<NewsItem>::Status::data: break;
    }
    const auto l10n = AppLocalizations::of(this);
    // The first entry with the id wins if the list holds duplicates. An empty list and an unknown
    // id both fall through to the not-found view below.
    for (const NewsItem& item : value.items) {
        if (item.id == id_) {
            content_->setData(buildPage(item));
            return;
        }
    }
    content_->setData(new EmptyStateView(shellIcon(QStringLiteral("campaign")), l10n->announcementNotFound(),
                                         l10n->announcementsEmpty()));
}

// Returns the scroll area, already a child of content_, with the widgets of the page below it.
// article_ and video_ are QPointers, so they turn null once the page that owns their widgets is
// deleted.
QWidget* NewsDetailScreen::buildPage(const NewsItem& item) {
    const auto l10n = AppLocalizations::of(this);
    // Made inside the content, so that what it holds reads the page's language from the start.
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("newsPage"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(24, 8, 24, 32);
    auto* page = new QWidget(body);
    page->setObjectName(QStringLiteral("newsPageColumn"));
    // The column shrinks with a narrow window but stops growing at 860. With a body 1200 wide, the
    // margins leave 1152, and the column sits in the middle with 146 free on either side.
    page->setMaximumWidth(860);
    centre->addWidget(page, 1, Qt::AlignTop);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // A video takes the place of the cover, even when the item has a thumbnail too; with neither,
    // the page starts at the tags. The default services are made for the first video and kept for
    // later pages.
    if (item.hasVideo()) {
        if (!services_) services_ = std::make_unique<NewsVideoServices>(newsVideoServices(container_));
        video_ = new NewsItemCard(item, *services_, page);
        column->addWidget(video_);
    } else if (!item.thumbnailUrl.isEmpty()) {
        column->addWidget(new NewsCover(item.thumbnailUrl, false, pictures_, 14, page));
    }

    auto* tags = new QHBoxLayout;
    tags->setSpacing(8);
    // Chosen by hasVideo() and not by item.kind, so the tag agrees with whether a player stands
    // above it.
    auto* kind = item.hasVideo()
                     ? new TagChip(l10n->video(), news_colours::video, shellIcon(QStringLiteral("play_circle_outline"), news_colours::video), page)
                     : new TagChip(l10n->announcementTitle(), news_colours::announcement,
                                   shellIcon(QStringLiteral("campaign"), news_colours::announcement), page);
    kind->setObjectName(QStringLiteral("newsKindTag"));
    tags->addWidget(kind);
    auto* date = plainLabel(newsDate(item, QStringLiteral("yMMMMd"), scheduleDateLocale(*l10n)), page);
    date->setObjectName(QStringLiteral("newsDate"));
    theme::setTextStyle(date, 13, 400, theme::secondaryText);
    tags->addWidget(date);
    tags->addStretch(1);
    column->addLayout(tags);

    auto* title = plainLabel(item.title, page);
    title->setObjectName(QStringLiteral("newsTitle"));
    title->setWordWrap(true);
    theme::setTextStyle(title, 24, 700, Qt::white);
    column->addWidget(title);

    if (!item.body.isEmpty()) {
        MiniHtmlHost host;
        // The resolve and picture callbacks capture copies of the base and the picture source, so
        // neither needs the screen to be alive.
        const QUrl base = base_;
        host.resolve = [base](const QString& url) { return resolveFeedUrl(url, base); };
        const FeedPictures pictures = pictures_;
        host.fetchPicture = [pictures](const QUrl& url, QObject* context, std::function<void(const QImage&)> done) {
            fetchFeedPicture(pictures, url, context, std::move(done));
        };
        // Opening a link does need the screen, for the notice and the container. The QPointer
        // turns a click that comes after its destruction into nothing.
        QPointer<NewsDetailScreen> self(this);
        host.openLink = [self](const QUrl& url) {
            if (self) openWebLinkWithNotice(self, self->container_, url);
        };
        article_ = new MiniHtmlView(item.body, host, page);
        column->addWidget(article_);
    }

    if (!item.linkUrl.isEmpty()) {
        column->addSpacing(8);
        auto* link = new QPushButton(shellIcon(QStringLiteral("open_in_new")),
                                     item.linkLabel.isEmpty() ? l10n->openLink() : item.linkLabel, page);
        link->setObjectName(QStringLiteral("newsLink"));
        link->setIconSize(QSize(18, 18));
        link->setProperty("role", QStringLiteral("primary"));
        // The click handler keeps its own copy of the URL, because item refers into the notifier's
        // list, which a refresh can replace while the page is still open.
        const QUrl target(item.linkUrl);
        connect(link, &QPushButton::clicked, this, [this, target] { openWebLinkWithNotice(this, container_, target); });
        column->addWidget(link, 0, Qt::AlignLeading);
    }
    column->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

// Needs title_ and back_, so the constructor calls it only after making both. The arrow depends on
// the layout direction, which is why a change of direction leads here as well as a change of
// language.
void NewsDetailScreen::retranslate() {
    title_->setText(AppLocalizations::of(this)->news());
    back_->setIcon(backArrowIcon(layoutDirection()));
}

void NewsDetailScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
}

}  // namespace cutloom
