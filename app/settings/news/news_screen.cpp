/*
 * Shows the feed as a page of filter chips and a grid of cards, and opens an item's own page when
 * its card is chosen. The screen follows a notifier from the container: its value is loading, an
 * error or a list, and follow puts the matching content up. A list is turned into a completely new
 * page by buildList, which applies filter_ to the items already held, so changing the filter
 * fetches nothing. The grid layout measures and places the cards, while covers fetch their
 * pictures on their own and repaint when these arrive.
 */
#include "app/settings/news/news_screen.h"

#include "app/core/core_providers.h"
#include "app/l10n/localizations.h"
#include "app/publish/schedule_times.h"
#include "app/settings/news/news_clients.h"
#include "app/settings/news/news_visuals.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/focus_ring.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/remote_picture.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {
// The column width is what decides the number of columns, not the width a card gets: cardWidthFor
// shares out the whole row after the gaps.
constexpr int kColumnWidth = 360;
constexpr int kGap = 16;
}  // namespace

// --- NewsCover -------------------------------------------------------------------------------------

NewsCover::NewsCover(const QString& thumbnailUrl, bool isVideo, const FeedPictures& pictures, qreal radius, QWidget* parent)
    : QWidget(parent), isVideo_(isVideo), radius_(radius) {
    setObjectName(QStringLiteral("newsCover"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without an address there is nothing to wait for. The cover is settled from the start and
    // pictureSettled is not sent, so code that waits for the signal has to look at the flag first.
    if (thumbnailUrl.isEmpty()) {
        pictureSettled_ = true;
        return;
    }
    // The picture can arrive after the cover has been deleted, for instance when the list was
    // rebuilt meanwhile; the guarded pointer then turns the answer into nothing.
    QPointer<NewsCover> self(this);
    fetchFeedPicture(pictures, QUrl(thumbnailUrl), this, [self](const QImage& image) {
        if (!self) return;
        self->image_ = image;
        self->pictureSettled_ = true;
        self->update();
        Q_EMIT self->pictureSettled();
    });
}

// The dark fill is painted first and stays visible while there is no picture. The badge is centred
// from the current size: a cover of 356 by 200 gets its 56 by 40 badge at (150, 80) and the 28
// pixel icon at (164, 86).
void NewsCover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.setClipPath(clip);
    p.fillRect(rect(), news_colours::darkFill);
    if (!image_.isNull()) p.drawPixmap(0, 0, coverPixmap(image_, size(), 0));
    if (!isVideo_) return;
    const QRectF badge(width() / 2.0 - 28, height() / 2.0 - 20, 56, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(news_colours::badge);
    p.drawRoundedRect(badge, 12, 12);
    const QPixmap play = shellIcon(QStringLiteral("play_arrow"), Qt::white, true).pixmap(28, 28);
    p.drawPixmap(QPointF(badge.center().x() - 14, badge.center().y() - 14), play);
}

// --- NewsGridLayout --------------------------------------------------------------------------------

NewsGridLayout::~NewsGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

// The caller takes over the item, as QLayout asks of its subclasses. The null for an index out of
// range is also what ends the destructor's loop once the list is empty.
QLayoutItem* NewsGridLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

// A width of 1100 gives 1100 / 360 = 3 columns. Below 360 the division gives 0, which is raised to
// 1, so arrange can step by the result and cardWidthFor can divide by it; from 1440 on it stays at
// 4.
int NewsGridLayout::columnsFor(int width) { return std::clamp(width / kColumnWidth, 1, 4); }

int NewsGridLayout::cardWidthFor(int width) {
    const int columns = columnsFor(width);
    // For 1100 and 3 columns this is (1100 - 32) / 3 = 356, and the remainder of the division
    // stays free at the end of the row. A width below 0 gives 0.
    return std::max(0, (width - kGap * (columns - 1)) / columns);
}

void NewsGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Measures and places with the same arithmetic, so the height reported and the height used cannot
// drift apart; with apply false no item is moved. The result is the height needed: five cards in
// three columns, with rows 200 and 250 high, take 200 + 16 + 250 = 466.
int NewsGridLayout::arrange(const QRect& rect, bool apply) const {
    const int columns = columnsFor(rect.width());
    const int cardWidth = cardWidthFor(rect.width());
    int y = rect.y();
    for (qsizetype start = 0; start < items_.size(); start += columns) {
        int rowHeight = 0;
        for (qsizetype i = start; i < std::min(items_.size(), start + columns); ++i) {
            QLayoutItem* item = items_[i];
            // The tallest card sets the height of its row, and the others are stretched to it. A
            // card's text wraps, so its height has to be asked for the real card width.
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cardWidth) : item->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (qsizetype i = start; i < std::min(items_.size(), start + columns); ++i) {
                const int column = int(i - start);
                QRect cell(rect.x() + column * (cardWidth + kGap), y, cardWidth, rowHeight);
                // Mirrors the cell within the row for right-to-left languages: with a width of
                // 1100 starting at 0, the first card of 356 moves from x 0 to x 744.
                cell = QStyle::visualRect(parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight, rect, cell);
                items_[i]->setGeometry(cell);
            }
        }
        y += rowHeight + kGap;
    }
    // The loop adds a gap after the last row as well, which is taken off here; an empty grid has
    // none to take off and measures 0.
    if (!items_.isEmpty()) y -= kGap;
    return y - rect.y();
}

// --- NewsCard --------------------------------------------------------------------------------------

NewsCard::NewsCard(const NewsItem& item, const FeedPictures& pictures, std::function<void(const QString&)> open, QWidget* parent)
    : QFrame(parent), item_(item), open_(std::move(open)) {
    setObjectName(QStringLiteral("newsCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 14);
    column->setSpacing(8);
    // A video gets a cover even without a thumbnail: the dark fill with its play badge. An
    // announcement without one has no cover, and the texts then take a larger top margin.
    if (item.hasVideo() || !item.thumbnailUrl.isEmpty()) {
        cover_ = new NewsCover(item.thumbnailUrl, item.hasVideo(), pictures, 0, this);
        column->addWidget(cover_);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(14, cover_ ? 4 : 14, 14, 0);
    texts->setSpacing(6);
    auto* tags = new QHBoxLayout;
    tags->setSpacing(6);
    // The tag and the action text go by hasVideo(), whereas the filter chips of the screen go by
    // the item's kind. The chip is made without a label, which retranslate fills in.
    kindChip_ = item.hasVideo() ? new TagChip(QString(), news_colours::video, shellIcon(QStringLiteral("play_circle_outline"), news_colours::video), this)
                                : new TagChip(QString(), news_colours::announcement, shellIcon(QStringLiteral("campaign"), news_colours::announcement), this);
    kindChip_->setObjectName(QStringLiteral("newsKindTag"));
    tags->addWidget(kindChip_);
    if (item.pinned) {
        pinnedChip_ = new TagChip(QString(), news_colours::pinned, shellIcon(QStringLiteral("push_pin"), news_colours::pinned), this);
        pinnedChip_->setObjectName(QStringLiteral("newsPinnedTag"));
        tags->addWidget(pinnedChip_);
    }
    tags->addStretch(1);
    date_ = plainLabel(this);
    date_->setObjectName(QStringLiteral("newsDate"));
    theme::setTextStyle(date_, 12, 400, theme::secondaryText);
    tags->addWidget(date_);
    texts->addLayout(tags);
    auto* title = plainLabel(item.title, this);
    title->setObjectName(QStringLiteral("newsTitle"));
    title->setWordWrap(true);
    theme::setTextStyle(title, 16, 700, Qt::white);
    texts->addWidget(title);
    if (!item.excerpt.isEmpty()) {
        auto* excerpt = new LineClampLabel(item.excerpt, 3, this);
        excerpt->setObjectName(QStringLiteral("newsExcerpt"));
        theme::setTextStyle(excerpt, 13, 400, theme::secondaryText);
        texts->addWidget(excerpt);
    }
    action_ = plainLabel(this);
    action_->setObjectName(QStringLiteral("newsAction"));
    theme::setTextStyle(action_, 13, 600, news_colours::video);
    texts->addWidget(action_);
    column->addLayout(texts);
    // Takes up the spare height when a taller neighbour stretches the row, so the texts stay
    // together at the top.
    column->addStretch(1);
    showFocusRing(this, 14);
    // Has to come after the labels and chips are made, since retranslate uses them without a
    // check; the pinned chip is the exception, as it exists for pinned items alone.
    retranslate();
}

int NewsCard::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void NewsCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    kindChip_->setLabel(item_.hasVideo() ? l10n->video() : l10n->announcementTitle());
    if (pinnedChip_) pinnedChip_->setLabel(l10n->pinned());
    date_->setText(newsDate(item_, QStringLiteral("yMMMd"), scheduleDateLocale(*l10n)));
    action_->setText(item_.hasVideo() ? l10n->watchNow() : l10n->readMore());
}

void NewsCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void NewsCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // A press dragged off the card and released outside opens nothing. open_ is called last
    // because it navigates, and the card is not touched afterwards.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_(item_.id);
}

void NewsCard::keyPressEvent(QKeyEvent* event) {
    // Gives the keyboard what a click gives. Other keys, and these too when no open_ was set, go
    // on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && open_) {
        open_(item_.id);
        return;
    }
    QFrame::keyPressEvent(event);
}

void NewsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(theme::surface);
    // The half pixel inset puts the middle of the one pixel outline on pixel centres and keeps the
    // outline within the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// --- NewsScreen ------------------------------------------------------------------------------------

NewsScreen::NewsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("newsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* head = new QHBoxLayout(bar);
    head->setContentsMargins(16, 12, 16, 12);
    title_ = appBarTitle(bar);
    head->addWidget(title_);
    head->addStretch(1);
    refresh_ = new QToolButton(bar);
    refresh_->setObjectName(QStringLiteral("newsRefresh"));
    refresh_->setAutoRaise(true);
    refresh_->setIcon(shellIcon(QStringLiteral("refresh")));
    connect(refresh_, &QToolButton::clicked, this, [this] { refresh(); });
    head->addWidget(refresh_);
    outer->addWidget(bar);
    content_ = new AsyncContent(this);
    content_->setObjectName(QStringLiteral("newsContent"));
    outer->addWidget(content_, 1);
    pictures_ = feedPictures(container);
    // If the notifier cannot be had, the page shows the error and notifier_ stays null. follow and
    // refresh both check for that, so the follow below leaves the error in place.
    try {
        notifier_ = container.read(newsListProvider);
        connect(notifier_.get(), &NewsListNotifier::changed, this, &NewsScreen::follow);
    } catch (...) {
        content_->setError(std::current_exception());
    }
    // The changed signal tells of later changes; the value the notifier already holds has to be
    // shown by hand.
    follow();
    retranslate();
}

QFuture<void> NewsScreen::refresh() {
    // With no notifier the future is already finished, so a caller that waits for the refresh is
    // not left hanging.
    if (!notifier_) return QtFuture::makeReadyFuture();
    return notifier_->refresh();
}

void NewsScreen::setFilter(std::optional<AnnouncementKind> kind) {
    filter_ = kind;
    follow();
}

QList<NewsCard*> NewsScreen::cards() const { return content_->findChildren<NewsCard*>(); }

// Data replaces the whole page, so pointers to its cards or chips must not be kept across a call.
void NewsScreen::follow() {
    if (!notifier_) return;
    const FeedValue<NewsItem>& value = notifier_->value();
    switch (value.status) {
    case FeedValue<NewsItem>::Status::loading: content_->setLoading(); break;
    case FeedValue<NewsItem>::Status::error: content_->setError(value.error); break;
    case FeedValue<NewsItem>::Status::data: content_->setData(buildList(value.items)); break;
    }
}

QWidget* NewsScreen::buildList(const QList<NewsItem>& items) {
    const auto l10n = AppLocalizations::of(this);
    // Made inside the content, so that what it holds reads the page's language from the start.
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("newsList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 32);
    column->setSpacing(0);

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    // The old chips belong to the page about to be replaced; the list is filled again with those
    // of the new one.
    chips_.clear();
    // A button group is exclusive by default, so choosing one chip unchecks the others.
    auto* group = new QButtonGroup(body);
    const std::pair<std::optional<AnnouncementKind>, QString> choices[] = {
        {std::nullopt, l10n->all()},
        {AnnouncementKind::announcement, l10n->announcements()},
        {AnnouncementKind::video, l10n->videos()},
    };
    for (const auto& [kind, label] : choices) {
        auto* chip = new QPushButton(label, body);
        chip->setObjectName(QStringLiteral("newsFilterChip"));
        chip->setCheckable(true);
        // Two empty optionals compare equal, so the first chip is checked when no filter is set.
        chip->setChecked(kind == filter_);
        chip->setProperty("role", QStringLiteral("chip"));
        group->addButton(chip);
        // The click comes after the array of choices has gone, so the handler carries its own
        // copy.
        const std::optional<AnnouncementKind> chosen = kind;
        connect(chip, &QPushButton::clicked, this, [this, chosen] {
            // Rebuilt after the click has been handled: the chip is part of what is rebuilt.
            QMetaObject::invokeMethod(this, [this, chosen] {
                setFilter(chosen);
                for (QPushButton* c : chips_) {
                    if (c->isChecked()) c->setFocus(Qt::TabFocusReason);
                }
            }, Qt::QueuedConnection);
        });
        chipRow->addWidget(chip);
        chips_.append(chip);
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);
    column->addSpacing(20);

    QList<NewsItem> shown;
    for (const NewsItem& item : items) {
        if (!filter_ || item.kind == *filter_) shown.append(item);
    }
    // Reached both when the feed is empty and when the filter matches none of its items; the chips
    // above stay, so another filter can be chosen.
    if (shown.isEmpty()) {
        column->addWidget(new EmptyStateView(shellIcon(QStringLiteral("campaign")), l10n->noAnnouncementsYet(),
                                             l10n->announcementsEmpty(), nullptr, body));
    } else {
        auto* grid = new QWidget(body);
        grid->setObjectName(QStringLiteral("newsGrid"));
        auto* layout = new NewsGridLayout(grid);
        QPointer<NewsScreen> self(this);
        ProviderContainer* container = &container_;
        const auto open = [self, container](const QString& id) {
            if (!self) return;
            // This runs inside a mouse or key event, and an exception must not pass through Qt's
            // event handling. A failed navigation leaves the list as it is.
            try {
                container->read(appNavigatorProvider)->go(newsItemPath(id));
            } catch (...) {
            }
        };
        for (const NewsItem& item : shown) layout->addWidget(new NewsCard(item, pictures_, open, grid));
        column->addWidget(grid);
    }
    column->addStretch(1);
    // Set once the body has its layout, as QScrollArea requires; the scroll area then owns the
    // body.
    scroll->setWidget(body);
    return scroll;
}

void NewsScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->news());
    refresh_->setToolTip(l10n->refreshNews());
}

void NewsScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The chip labels and the empty notice get their texts when the page is built, so a new
        // language needs a new page. filter_ is kept, and the same chip is checked again.
        follow();
    }
}

}  // namespace cutloom
