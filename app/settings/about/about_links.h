#pragma once
// The about page's outside addresses, fixed when the application is built (CMake cache settings
// CUTLOOM_PRODUCT_WEB, CUTLOOM_MAKER_WEB, CUTLOOM_SUPPORT_CONTACT, CUTLOOM_SUPPORT_PHONE), and the
// link of the support chat made from the support contact. Pure, any thread.

#include <QString>
#include <QUrl>
#include <optional>

namespace cutloom {

struct AboutLinks {
    QUrl productSite;     // the product's web site
    QString productName;  // its address as shown: the host, without "www."
    QUrl makerSite;       // the maker's web site
    QString makerName;
    QString supportContact;  // a phone number or a WhatsApp chat link; may be empty
    QString defaultSupportPhone;
};
// The values this build was made with.
AboutLinks aboutLinks();

// The WhatsApp chat with the support number: a WhatsApp chat link (https on wa.me or
// api.whatsapp.com) is kept as it is; anything else is read as a phone number (its digits, a
// leading 0 standing for Indonesia's 62), and a number of fewer than 8 or more than 15 digits gives
// way to `defaultPhone`.
QUrl supportChatUri(const std::optional<QString>& contact, const QString& defaultPhone = aboutLinks().defaultSupportPhone);

}  // namespace cutloom
