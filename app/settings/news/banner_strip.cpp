/*
 * Shows the current banners as a column of painted cards and rebuilds the whole column whenever
 * the notifier reports a change. The strip turns each banner into up to two actions, one to open
 * its link and one to dismiss it, and a card only shows a control for an action it was given.
 * Dismissing runs in a circle: the close button calls the notifier, which drops the banner and
 * signals, and the strip replaces its cards while the click is still being handled. Because of
 * that, old cards are deleted late, and keyboard focus and Tab order are worked out anew on each
 * rebuild that shows cards.
 */
#include "app/settings/news/banner_strip.h"

#include <QApplication>

#include "app/core/core_providers.h"
#include "app/l10n/localizations.h"
#include "app/settings/news/news_clients.h"
#include "app/settings/news/news_visuals.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/remote_picture.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/web_link.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

// The two actions are moved into the members, so the body must test open_ and dismiss_; the
// parameters are empty by then. An empty action leaves its button pointer null, which the other
// methods and the strip check for.
BannerCard::BannerCard(const Banner& banner, std::function<void()> open, std::function<void()> dismiss,
                       const FeedPictures& pictures, QWidget* parent)
    : QFrame(parent), banner_(banner), open_(std::move(open)), dismiss_(std::move(dismiss)) {
    setObjectName(QStringLiteral("bannerCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    const QColor tone = bannerToneColour(banner.tone);
    if (open_) setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);

    picture_ = plainLabel(this);
    picture_->setObjectName(QStringLiteral("bannerPicture"));
    picture_->setFixedSize(44, 44);
    picture_->setAlignment(Qt::AlignCenter);
    // The tone icon goes in at once and stays unless a picture arrives, so the fixed 44 by 44 slot
    // never changes the layout.
    picture_->setPixmap(shellIcon(bannerToneIcon(banner.tone), tone).pixmap(28, 28));
    row->addWidget(picture_, 0, Qt::AlignVCenter);
    if (banner.imageUrl.isEmpty()) {
        pictureSettled_ = true;
    } else {
        QPointer<BannerCard> self(this);
        // The answer can come after a rebuild has deleted this card, hence the guarded pointer
        // instead of a plain this.
        fetchFeedPicture(pictures, QUrl(banner.imageUrl), this, [self](const QImage& image) {
            if (!self) return;
            // Settled is set before the null check, so a failed picture also counts as settled
            // while the icon stays.
            self->pictureSettled_ = true;
            if (image.isNull()) return;
            self->picture_->setPixmap(coverPixmap(image, QSize(44, 44), 8));
            self->showsImage_ = true;
        });
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = plainLabel(banner.title, this);
    title->setObjectName(QStringLiteral("bannerTitle"));
    title->setWordWrap(true);
    theme::setTextStyle(title, 14, 600, Qt::white);
    texts->addWidget(title);
    if (!banner.body.isEmpty()) {
        auto* body = new LineClampLabel(banner.body, 2, this);
        body->setObjectName(QStringLiteral("bannerBody"));
        theme::setTextStyle(body, 12, 400, theme::secondaryText);
        texts->addWidget(body);
    }
    row->addLayout(texts, 1);

    if (open_) {
        openButton_ = new QPushButton(this);
        openButton_->setObjectName(QStringLiteral("bannerOpen"));
        openButton_->setFlat(true);
        openButton_->setCursor(Qt::PointingHandCursor);
        openButton_->setIcon(shellIcon(QStringLiteral("open_in_new"), tone));
        theme::setTextColour(openButton_, tone);
        connect(openButton_, &QPushButton::clicked, this, [this] {
            if (open_) open_();
        });
        row->addWidget(openButton_, 0, Qt::AlignVCenter);
    }
    if (dismiss_) {
        closeButton_ = new QToolButton(this);
        closeButton_->setObjectName(QStringLiteral("bannerClose"));
        closeButton_->setAutoRaise(true);
        closeButton_->setIcon(shellIcon(QStringLiteral("close"), theme::secondaryText));
        closeButton_->setIconSize(QSize(18, 18));
        connect(closeButton_, &QToolButton::clicked, this, [this] {
            // The card goes with the dismissal: hold the action until it has run.
            const std::function<void()> dismiss = dismiss_;
            if (dismiss) dismiss();
        });
        row->addWidget(closeButton_, 0, Qt::AlignVCenter);
    }
    // Texts come last because retranslate only fills buttons that already exist.
    retranslate();
}

void BannerCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    if (openButton_) {
        // The banner's own label wins over the translated one and so stays the same when the
        // interface language changes.
        openButton_->setText(banner_.linkLabel.isEmpty() ? l10n->openLink() : banner_.linkLabel);
        placeOpenIcon();
    }
    if (closeButton_) closeButton_->setToolTip(l10n->dismissBanner());
}

// The button gets the opposite direction of the card, which puts its icon after the text: in a
// left-to-right card the button is right-to-left and the icon sits on the right. A direction set
// explicitly is no longer inherited, so it has to be set again when the card's direction changes.
void BannerCard::placeOpenIcon() {
    // The icon follows the label, in either reading direction.
    if (openButton_) openButton_->setLayoutDirection(isRightToLeft() ? Qt::LeftToRight : Qt::RightToLeft);
}

void BannerCard::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::LayoutDirectionChange) placeOpenIcon();
}

// A click on the card outside its buttons opens the link too; the buttons take their own mouse
// events. Letting go outside the card does nothing, so a press can be called off by dragging away.
void BannerCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    if (open_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open_();
}

void BannerCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tone = bannerToneColour(banner_.tone);
    QColor fill = tone;
    fill.setAlphaF(0.10f);
    QColor line = tone;
    line.setAlphaF(0.35f);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    // The half-pixel inset centres the one-pixel line on whole pixels and keeps it inside the
    // widget: a card 300 wide is outlined from 0.5 to 299.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The container is kept by address for opening links later, so it must outlive the strip.
BannerStrip::BannerStrip(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bannerStrip"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 12, 16, 0);
    column_->setSpacing(8);
    pictures_ = feedPictures(container);
    container_ = &container;
    try {
        notifier_ = container.read(bannersProvider);
    } catch (...) {
        // Without its list the strip shows nothing.
    }
    if (notifier_) connect(notifier_.get(), &BannersNotifier::changed, this, &BannerStrip::rebuild);
    // The notifier may already hold its list, in which case no signal would come to show it.
    rebuild();
}

QList<BannerCard*> BannerStrip::cards() const { return findChildren<BannerCard*>(Qt::FindDirectChildrenOnly); }

void BannerStrip::rebuild() {
    // The card that held the focus (its dismissal rebuilds the strip): the focus goes on to the card
    // now in its place, or to the one before when it was the last.
    int focusedCard = -1;
    // The focus has to be looked up before the cards are hidden, since hiding the focused widget
    // makes Qt move the focus elsewhere.
    const QList<BannerCard*> old = cards();
    for (int i = 0; i < old.size(); ++i) {
        if (old[i]->isAncestorOf(QApplication::focusWidget())) focusedCard = i;
    }
    // Hiding takes the old cards out of the layout at once. Deletion waits for the event loop
    // because one of them may be the card whose close button is still running this call.
    for (BannerCard* card : old) {
        card->hide();
        card->deleteLater();
    }
    const bool shown = notifier_ && notifier_->value().status == FeedValue<Banner>::Status::data &&
                       !notifier_->value().items.isEmpty();
    setVisible(shown);
    if (!shown) return;
    QPointer<BannersNotifier> notifier(notifier_.get());
    // The new cards are gathered separately, as cards() still finds the old ones until they are
    // deleted.
    QList<BannerCard*> made;
    for (const Banner& banner : notifier_->value().items) {
        std::function<void()> open;
        if (!banner.linkUrl.isEmpty()) {
            const QUrl link(banner.linkUrl);
            QPointer<BannerStrip> self(this);
            ProviderContainer* container = container_;
            open = [self, container, link] {
                if (self) openWebLinkWithNotice(self, *container, link);
            };
        }
        std::function<void()> dismiss;
        if (banner.dismissible) {
            const QString id = banner.id;
            // The id is copied and the notifier held weakly, so a card neither refers to the list
            // being replaced nor keeps the notifier alive.
            dismiss = [notifier, id] {
                if (notifier) notifier->dismiss(id);
            };
        }
        auto* card = new BannerCard(banner, open, dismiss, pictures_, this);
        column_->addWidget(card);
        made.append(card);
    }
    // The cards come after the strip in the Tab order, where they are seen, rather than after
    // everything the page made before the list arrived.
    // (Qt orders only focusable widgets: the anchor is the last one before the strip.)
    QWidget* previous = previousInFocusChain();
    // Widgets inside the strip are passed over because the old cards are still in the chain.
    // Coming back to the strip itself means a full circle without an anchor.
    while (previous && previous != this && (!(previous->focusPolicy() & Qt::TabFocus) || isAncestorOf(previous))) {
        previous = previous->previousInFocusChain();
    }
    if (previous == this) previous = nullptr;
    // With two full cards the order becomes anchor, open 1, close 1, open 2, close 2; missing
    // buttons are left out.
    for (BannerCard* card : made) {
        for (QWidget* button : {static_cast<QWidget*>(card->openButton()), static_cast<QWidget*>(card->closeButton())}) {
            if (!button) continue;
            if (previous) setTabOrder(previous, button);
            previous = button;
        }
    }
    if (focusedCard >= 0) {
        // The close button comes first, so that several banners can be dismissed in a row from the
        // keyboard.
        const auto buttonOf = [](BannerCard* card) -> QWidget* {
            if (card->closeButton()) return card->closeButton();
            return card->openButton();
        };
        QWidget* target = nullptr;
        // Of cards 0, 1 and 2, dismissing 1 leaves two, and index 1 is now the former card 2.
        // Cards without a button are skipped.
        for (int i = focusedCard; i < made.size() && !target; ++i) target = buttonOf(made[i]);
        // Dismissing card 2 of 0 to 2 leaves two cards, so the loop above finds nothing and this
        // one starts at min(2, 2) - 1 = 1.
        for (int i = std::min(focusedCard, int(made.size())) - 1; i >= 0 && !target; --i) target = buttonOf(made[i]);
        if (target) target->setFocus(Qt::TabFocusReason);
    }
}

}  // namespace cutloom
