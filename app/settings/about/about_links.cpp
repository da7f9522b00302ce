/*
 * Turns the build's text settings into the about page's addresses and works out the support chat
 * link. aboutLinks reads the macros, and the defaults below let a build that sets none of them
 * compile. supportChatUri tries the contact as a chat link, then as a phone number, and last takes
 * the default phone.
 */
#include "app/settings/about/about_links.h"

#ifndef CUTLOOM_PRODUCT_WEB
#define CUTLOOM_PRODUCT_WEB ""
#endif
#ifndef CUTLOOM_MAKER_WEB
#define CUTLOOM_MAKER_WEB ""
#endif
#ifndef CUTLOOM_SUPPORT_CONTACT
#define CUTLOOM_SUPPORT_CONTACT ""
#endif
#ifndef CUTLOOM_SUPPORT_PHONE
#define CUTLOOM_SUPPORT_PHONE ""
#endif

namespace cutloom {

namespace {
QString shownAddress(const QUrl& url) {
    QString host = url.host();
    if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
    // An address without a host is shown whole.
    return host.isEmpty() ? url.toString() : host;
}

QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    }
    return digits;
}
}  // namespace

AboutLinks aboutLinks() {
    AboutLinks links;
    links.productSite = QUrl(QString::fromUtf8(CUTLOOM_PRODUCT_WEB));
    links.productName = shownAddress(links.productSite);
    links.makerSite = QUrl(QString::fromUtf8(CUTLOOM_MAKER_WEB));
    links.makerName = shownAddress(links.makerSite);
    links.supportContact = QString::fromUtf8(CUTLOOM_SUPPORT_CONTACT);
    links.defaultSupportPhone = QString::fromUtf8(CUTLOOM_SUPPORT_PHONE);
    return links;
}

QUrl supportChatUri(const std::optional<QString>& contact, const QString& defaultPhone) {
    const QString trimmed = contact.value_or(QString()).trimmed();
    const QUrl asLink(trimmed, QUrl::StrictMode);
    if (asLink.isValid() && asLink.scheme() == QLatin1String("https")) {
        const QString host = asLink.host().toLower();
        if (host == QLatin1String("wa.me") || host == QLatin1String("api.whatsapp.com")) {
            return asLink;
        }
    }
    // "0812-3456-7890" becomes 081234567890 and then, with 62 for the 0, 6281234567890: 13 digits,
    // within the limits below.
    QString digits = digitsOf(trimmed);
    if (digits.startsWith(QLatin1Char('0'))) {
        digits = QStringLiteral("62") + digits.mid(1);
    }
    // Counted after the 0 is replaced, so the country code is included. The default phone gets no
    // such replacement and has to carry its country code itself.
    if (digits.size() < 8 || digits.size() > 15) {
        digits = digitsOf(defaultPhone);
    }
    QUrl chat;
    chat.setScheme(QStringLiteral("https"));
    chat.setHost(QStringLiteral("wa.me"));
    chat.setPath(QLatin1Char('/') + digits);
    return chat;
}

}  // namespace cutloom
