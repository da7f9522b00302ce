/*
 * Builds the about page once, as a single scrolling column, and fills in its translated texts
 * separately. The constructor creates the widgets from top to bottom and ties the website button,
 * the contact button and the maker card to fixed addresses, which all go through open. retranslate
 * then writes the texts that depend on the language, at the end of the constructor and again at
 * each language change. A widget with translated text therefore needs a member pointer, while the
 * website button's text is set only once.
 */
#include "app/settings/about/about_screen.h"

#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/settings/about/about_links.h"
#include "app/ui/brand_views.h"
#include "app/ui/flow_layout.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/web_link.h"

#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cutloom {

namespace {
const QColor kAccent(0xFF, 0x4D, 0x6D);

// Leaves the text to the caller, because one button shows a fixed address and the other a
// translated label.
QPushButton* linkButton(const QString& objectName, const QString& icon, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(materialIcon(icon, kAccent));
    button->setIconSize(QSize(18, 18));
    // The border is there but transparent until the button has the focus, so focusing changes only
    // its colour and the row does not shift by 2 px.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: #FF7A93; background: transparent; border: 2px solid transparent; border-radius: 8px;"
        " padding: 6px 10px; font-weight: 600; }"
        "QPushButton:hover { background: rgba(255, 77, 109, 20); }"
        "QPushButton:focus { border-color: rgba(255, 255, 255, 230); }"));
    return button;
}
}  // namespace

AboutScreen::AboutScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("aboutScreen"));
    const AboutLinks links = aboutLinks();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const CentredColumn centred = centredScrollingColumn(QStringLiteral("aboutScroll"), QStringLiteral("aboutPage"),
                                                         kMaxWidth, QMargins(24, 24, 24, 32), false, this);
    outer->addWidget(centred.scroll);
    QWidget* holder = centred.holder;
    QVBoxLayout* column = centred.column;

    hero_ = new BrandHero(holder);
    column->addWidget(hero_);
    column->addSpacing(28);
    headline_ = plainLabel(holder);
    headline_->setObjectName(QStringLiteral("aboutHeadline"));
    headline_->setWordWrap(true);
    theme::setTextStyle(headline_, 24, 800, Qt::white);
    column->addWidget(headline_);
    column->addSpacing(10);
    description_ = plainLabel(holder);
    description_->setObjectName(QStringLiteral("aboutDescription"));
    description_->setWordWrap(true);
    description_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 204); font-size: 15px;"));
    column->addWidget(description_);
    column->addSpacing(18);

    auto* highlights = new QWidget(holder);
    auto* flow = new FlowLayout(8, highlights);
    flow->setContentsMargins(0, 0, 0, 0);
    // The order is tied to retranslate, which gives label 0 to the scissors icon and label 3 to
    // the upload icon; move an icon and its label together.
    const char* icons[] = {"content_cut", "subtitles", "auto_awesome", "cloud_upload"};
    for (int i = 0; i < 4; ++i) {
        // The label stays empty until retranslate fills it at the end of the constructor.
        highlights_[i] = new BrandChip(QString::fromLatin1(icons[i]), QString(), highlights);
        flow->addWidget(highlights_[i]);
    }
    column->addWidget(highlights);
    column->addSpacing(22);

    auto* links_row = new QWidget(holder);
    auto* linksFlow = new FlowLayout(8, links_row);
    linksFlow->setContentsMargins(0, 0, 0, 0);
    version_ = plainLabel(links_row);
    version_->setObjectName(QStringLiteral("aboutVersion"));
    version_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 13px; padding: 8px 4px;"));
    linksFlow->addWidget(version_);
    website_ = linkButton(QStringLiteral("aboutWebsite"), QStringLiteral("language"), links_row);
    // An address reads the same in every language, so retranslate leaves this text alone.
    website_->setText(links.productName);
    // The handler keeps its own copy, since links is a local that is gone when the constructor
    // returns.
    const QUrl product = links.productSite;
    connect(website_, &QPushButton::clicked, this, [this, product] { open(product); });
    linksFlow->addWidget(website_);
    contact_ = linkButton(QStringLiteral("about-contact"), QStringLiteral("chat"), links_row);
    // Worked out once here; clicking opens this stored link and does not read the contact again.
    const QUrl chat = supportChatUri(links.supportContact, links.defaultSupportPhone);
    connect(contact_, &QPushButton::clicked, this, [this, chat] { open(chat); });
    linksFlow->addWidget(contact_);
    column->addWidget(links_row);
    column->addSpacing(22);

    auto* divider = new QFrame(holder);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 20);"));
    column->addWidget(divider);
    column->addSpacing(22);

    const QUrl makerSite = links.makerSite;
    maker_ = new MakerCard(links.makerName, [this, makerSite] { open(makerSite); }, holder);
    column->addWidget(maker_);
    column->addSpacing(26);
    footer_ = plainLabel(holder);
    footer_->setObjectName(QStringLiteral("aboutFooter"));
    footer_->setAlignment(Qt::AlignCenter);
    footer_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 115); font-size: 12px;"));
    column->addWidget(footer_);
    column->addStretch(1);
    // Has to come last: retranslate uses the labels, chips and buttons made above without checking
    // for null.
    retranslate();
}

void AboutScreen::open(const QUrl& url) {
    // Read when the link is to be opened, so an override made later counts.
    openWebLinkWithNotice(this, container_, url);
}

// Can be run any number of times, as it only replaces texts and creates nothing.
void AboutScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    headline_->setText(l10n->whatIsClipvane());
    description_->setText(l10n->aboutDescription());
    highlights_[0]->setLabel(l10n->fullClippingEditor());
    highlights_[1]->setLabel(l10n->offlineTranscription());
    highlights_[2]->setLabel(l10n->aiHookClipFinder());
    highlights_[3]->setLabel(l10n->exportToGoogleDrive());
    version_->setText(l10n->appVersion(QString::fromLatin1(kVersion)));
    contact_->setText(l10n->contactSupport());
    contact_->setToolTip(l10n->supportChatTooltip());
    // The year is the one at the time of this call, so a page left open over New Year keeps the
    // old one until the next language change.
    footer_->setText(l10n->aboutFooterYear(QDate::currentDate().year()));
}

void AboutScreen::changeEvent(QEvent* event) {
    // Only the texts are replaced; the widgets, and with them the scroll position and the focus,
    // stay.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
