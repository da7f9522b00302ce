// The about page and its links: the support chat link made from the contact, the hero's tilted
// cards that show only when there is room, the brand tile of the rail, the page's links reaching
// the container's opener, and a link that nothing opens (or that is not a web address) shown in an
// error notice with the link.

#include "app/core/provider_container.h"
#include "app/settings/about/about_links.h"
#include "app/settings/about/about_screen.h"
#include "app/ui/brand_views.h"
#include "app/ui/dialogs.h"
#include "app/ui/web_link.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDate>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace cutloom;
using namespace cutloom::test;

// The contact column below holds std::optional<QString>. QtTest carries table values through
// QMetaType, so the type is declared to it, at global scope as the macro requires.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Builds an AboutScreen over a container whose link opener is a recorder. The recorder captures
// this and reads answer and fail at each call, so a test may set them after construction. The
// object must stay where it was built, and its own destructor and unique_ptr member already rule
// out a move or a copy.
struct AboutPage {
    ProviderContainer container;
    // Addresses in the order they were asked for. An address is noted before the outcome is
    // chosen, so a failed opening is counted too.
    QList<QUrl> opened;
    bool answer = true;
    // Goes before answer: when set, the future ends with an exception and answer is not looked at.
    bool fail = false;
    std::unique_ptr<ViewHost> host;
    AboutScreen* screen = nullptr;

    int width;
    // The opener is replaced before the page is built, so a page that reads the provider in its
    // constructor also gets the recorder.
    explicit AboutPage(const QString& locale = QStringLiteral("en"), int width = 1000) : width(width) {
        container.overrideWith(urlOpenerProvider, std::make_shared<UrlOpener>(UrlOpener{[this](const QUrl& url) {
            opened << url;
            // The failure travels inside the future instead of being thrown at the click, so the
            // code under test has to pick it up from there.
            if (fail) return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(std::runtime_error("no browser")));
            return QtFuture::makeReadyFuture(answer);
        }}));
        host = std::make_unique<ViewHost>(locale, width);
        screen = host->add(new AboutScreen(container));
        // The shell tells a page of its language once it is in the tree.
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(screen, &languageChange);
        // findChildren walks the whole subtree, so nested widgets such as the maker card's labels
        // get the event as well. The list is taken before the loop: a widget created by one of the
        // handlers is not visited.
        for (QWidget* child : screen->findChildren<QWidget*>()) QCoreApplication::sendEvent(child, &languageChange);
    }
    // Returns false before any resizing when the window does not come up; callers wrap it in
    // QVERIFY so the test ends there. The layouts are settled after the resize because the checks
    // and clicks that follow depend on final positions.
    bool show(int height = 1100) {
        if (!host->show()) return false;
        host->root.resize(width, height);
        settleLayouts();
        return true;
    }
    // The page was given a reference to the container, so the widgets go first and the container
    // is disposed after them. Left to the members' own destruction, the host would outlive the
    // dispose() call.
    ~AboutPage() {
        host.reset();
        container.dispose();
    }
    // Gives an empty string both when no notice host is found and when the host shows nothing, so
    // isEmpty() means that no notice is up.
    QString notice() const {
        SnackHost* snack = SnackHost::find(screen);
        return snack && snack->current() ? snack->current()->text() : QString();
    }
};
}  // namespace

class TestAboutScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void supportChatUri_data();
    void supportChatUri();
    void heroShowsArtWhenWide_data();
    void heroShowsArtWhenWide();
    void brandMarkTile();
    void linksReachTheOpener();
    void unopenedLinkIsANotice_data();
    void unopenedLinkIsANotice();
    void pageInEnglishAndArabic_data();
    void pageInEnglishAndArabic();
};

// The rows fix the rule: signs and spaces are dropped, a leading 0 gives way to 62, and 8 to 15
// digits make a link. Otherwise the default number is used.
void TestAboutScreen::supportChatUri_data() {
    QTest::addColumn<std::optional<QString>>("contact");
    QTest::addColumn<QString>("expected");
    // The digits of "62 812 1000 2026", the default phone handed over by the test below.
    const QString fallback = QStringLiteral("https://wa.me/6281210002026");
    // 081234567890 loses its 0 and gains 62, which gives 6281234567890.
    QTest::newRow("twelve grouped digits from 0") << std::optional<QString>(QStringLiteral(" 0812 3456 7890 "))
                                                  << QStringLiteral("https://wa.me/6281234567890");
    QTest::newRow("international with signs") << std::optional<QString>(QStringLiteral("+62 812-3456-7890"))
                                              << QStringLiteral("https://wa.me/6281234567890");
    QTest::newRow("none") << std::optional<QString>() << fallback;
    QTest::newRow("empty") << std::optional<QString>(QStringLiteral("   ")) << fallback;
    // Seven digits are one too few. Eight pass, and 12345678 gets no 62 in front because it does
    // not start with 0.
    QTest::newRow("7 digits") << std::optional<QString>(QStringLiteral("1234567")) << fallback;
    QTest::newRow("8 digits") << std::optional<QString>(QStringLiteral("12345678")) << QStringLiteral("https://wa.me/12345678");
    QTest::newRow("15 digits") << std::optional<QString>(QStringLiteral("123456789012345"))
                               << QStringLiteral("https://wa.me/123456789012345");
    // One digit above the 15 that E.164 allows: the number is dropped as a whole, not cut to
    // length.
    QTest::newRow("16 digits") << std::optional<QString>(QStringLiteral("1234567890123456")) << fallback;
    QTest::newRow("wa.me link kept") << std::optional<QString>(QStringLiteral("https://wa.me/6285511112222?text=hi"))
                                     << QStringLiteral("https://wa.me/6285511112222?text=hi");
    QTest::newRow("api link kept") << std::optional<QString>(QStringLiteral("https://api.whatsapp.com/send?phone=6285511112222"))
                                   << QStringLiteral("https://api.whatsapp.com/send?phone=6285511112222");
    // The digits of the address are 085511112222, and they go through the same 0 to 62 change as a
    // typed number.
    QTest::newRow("another host: its digits") << std::optional<QString>(QStringLiteral("https://chat.example.com/u/085511112222"))
                                              << QStringLiteral("https://wa.me/6285511112222");
    QTest::newRow("wa.me without https: its digits") << std::optional<QString>(QStringLiteral("http://wa.me/6285511112222"))
                                                     << QStringLiteral("https://wa.me/6285511112222");
}

void TestAboutScreen::supportChatUri() {
    QFETCH(std::optional<QString>, contact);
    QFETCH(QString, expected);
    // The namespace is spelled out because inside this class the plain name means the test slot.
    QCOMPARE(cutloom::supportChatUri(contact, QStringLiteral("62 812 1000 2026")).toString(), expected);
}

// 560 and 561 stand on either side of the width at which the cards appear.
void TestAboutScreen::heroShowsArtWhenWide_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("art");
    QTest::newRow("560: no room") << "en" << 560 << false;
    QTest::newRow("561: the cards") << "en" << 561 << true;
    QTest::newRow("wide") << "en" << 860 << true;
    QTest::newRow("arabic, wide") << "ar" << 860 << true;
}

void TestAboutScreen::heroShowsArtWhenWide() {
    QFETCH(QString, locale);
    QFETCH(int, width);
    QFETCH(bool, art);
    // The root is made 24 px wider than the hero is meant to be, so 560 needs a root of 584. The
    // wait on hero->width() below confirms that the margins take exactly this.
    ViewHost host(locale, width + 24);
    auto* hero = host.add(new BrandHero());
    QVERIFY(host.show());
    host.root.resize(width + 24, 300);
    QTRY_COMPARE(hero->width(), width);
    QCOMPARE(hero->height(), BrandHero::kHeight);
    QCOMPARE(hero->showsArt(), art);
    QCOMPARE(hero->art()->isVisible(), art);
    if (art) {
        // 36 from the far edge (the left one in right-to-left), centred vertically.
        const QRect at = hero->art()->area().translated(hero->art()->pos());
        if (locale == QLatin1String("ar")) {
            QCOMPARE(at.left(), 36);
        } else {
            // QRect::right() is the last column inside, hence the extra 1: in a hero of 860 the
            // cards end at column 823, and 860 - 823 - 1 = 36.
            QCOMPARE(hero->width() - at.right() - 1, 36);
        }
        // Integer centres of even and odd heights can differ by one pixel.
        QVERIFY(std::abs(at.center().y() - hero->height() / 2) <= 1);
    }
    // The tagline never runs under the cards.
    QVERIFY(hero->tagline()->width() <= 420);
}

// Checks the painted result through pixels. Widget coordinates are used directly as image
// coordinates, which needs a device pixel ratio of 1.
void TestAboutScreen::brandMarkTile() {
    ViewHost host(QStringLiteral("en"), 200, true);
    auto* tile = host.add(new BrandMarkTile());
    QVERIFY(host.show());
    QCOMPARE(tile->tileRect().size(), QSizeF(50, 50));
    QCOMPARE(tile->tileRect().center(), QRectF(tile->rect()).center());
    const QImage image = tile->grab().toImage();
    const QRectF box = tile->tileRect();
    // Inside the 7 px margin: the tile's own colour.
    const QColor inside = image.pixelColor(int(box.left() + 3), int(box.center().y()));
    // 0x1D is 29 and 0x22 is 34, so red may lie from 25 to 33 and blue from 30 to 38. The slack
    // leaves room for blending and rounding.
    QVERIFY2(std::abs(inside.red() - 0x1D) <= 4 && std::abs(inside.blue() - 0x22) <= 4, qPrintable(inside.name()));
    // Outside the tile: the pink glow, fading outwards.
    const QColor near = image.pixelColor(int(box.left() - 3), int(box.center().y()));
    const QColor far = image.pixelColor(1, int(box.center().y()));
    QVERIFY2(near.red() > near.green() + 8, qPrintable(near.name()));
    QVERIFY(near.red() > far.red());
}

// The sizes and addresses are compared straight after the clicks, so the page has to call the
// opener within the click itself.
void TestAboutScreen::linksReachTheOpener() {
    AboutPage page;
    QVERIFY(page.show());
    const AboutLinks links = aboutLinks();
    QTest::mouseClick(page.screen->websiteButton(), Qt::LeftButton);
    QTest::mouseClick(page.screen->contactButton(), Qt::LeftButton);
    QTest::mouseClick(page.screen->makerCard()->visitButton(), Qt::LeftButton);
    QCOMPARE(page.opened.size(), 3);
    QCOMPARE(page.opened[0], links.productSite);
    // The next check computes its expected value with supportChatUri too, so the host is pinned
    // here on its own.
    QCOMPARE(page.opened[1].host(), QStringLiteral("wa.me"));
    QCOMPARE(page.opened[1], cutloom::supportChatUri(links.supportContact, links.defaultSupportPhone));
    QCOMPARE(page.opened[2], links.makerSite);
    QCOMPARE(page.screen->contactButton()->objectName(), QStringLiteral("about-contact"));
    QVERIFY(!page.screen->contactButton()->toolTip().isEmpty());
    QCOMPARE(page.screen->websiteButton()->text(), links.productName);
    QVERIFY(page.screen->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text().contains(QStringLiteral("1.0.1")));
    QVERIFY(page.screen->findChild<QLabel*>(QStringLiteral("aboutFooter"))->text().contains(QString::number(QDate::currentDate().year())));
    QVERIFY(page.notice().isEmpty());
    // The keyboard reaches the three links in reading order.
    const QString order = notInOrder(tabChain(page.screen->websiteButton()),
                                     {page.screen->websiteButton(), page.screen->contactButton(), page.screen->makerCard()->visitButton()});
    // An empty text means the order holds; otherwise the text itself becomes the failure message.
    QVERIFY2(order.isEmpty(), qPrintable(order));
    QTest::keyClick(page.screen->contactButton(), Qt::Key_Space);
    QCOMPARE(page.opened.size(), 4);
}

// Two ways to fail: the future finishes normally with false, or it ends with an exception. In the
// second row answer is true to show that it does not matter then.
void TestAboutScreen::unopenedLinkIsANotice_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("fail");
    QTest::newRow("no application took it") << false << false;
    QTest::newRow("the opener failed") << true << true;
}

void TestAboutScreen::unopenedLinkIsANotice() {
    QFETCH(bool, answer);
    QFETCH(bool, fail);
    AboutPage page;
    page.answer = answer;
    page.fail = fail;
    QVERIFY(page.show());
    QTest::mouseClick(page.screen->contactButton(), Qt::LeftButton);
    QCOMPARE(page.opened.size(), 1);
    // The notice follows from the opener's future, so it is waited for rather than expected right
    // after the click.
    QTRY_VERIFY(page.notice().contains(page.opened[0].toDisplayString()));
    // Shown as text: the link is never read as markup.
    QCOMPARE(SnackHost::find(page.screen)->current()->textFormat(), Qt::PlainText);

    // A link that is not a web address never reaches the opener.
    AboutPage other;
    QVERIFY(other.show());
    // Called directly instead of through a button. This page's opener would answer true, so the
    // notice can come only from the address being turned down beforehand.
    openWebLinkWithNotice(other.screen, other.container, QUrl(QStringLiteral("file:///etc/passwd")));
    QVERIFY(other.opened.isEmpty());
    QTRY_VERIFY(other.notice().contains(QStringLiteral("file:///etc/passwd")));
}

void TestAboutScreen::pageInEnglishAndArabic_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestAboutScreen::pageInEnglishAndArabic() {
    QFETCH(QString, locale);
    AboutPage page(locale);
    QVERIFY(page.show());
    // Taken ahead of the checks, so a failing one does not skip the picture.
    saveScreenshot(&page.host->root, QStringLiteral("about"), locale);
    QCOMPARE(page.screen->findChild<QLabel*>(QStringLiteral("aboutHeadline"))->text(),
             AppLocalizations::of(page.screen)->whatIsClipvane());
    QVERIFY(page.screen->hero()->showsArt());
    // The tagline wraps within its 420 px, above the platforms line, inside the card.
    QLabel* tagline = page.screen->hero()->tagline();
    auto* platforms = page.screen->hero()->findChild<QLabel*>(QStringLiteral("heroPlatforms"));
    QVERIFY(tagline->width() <= 420);
    // Both labels are mapped into the hero, because pos() is relative to each label's own parent
    // and the two might not be comparable.
    const QRect taglineBox(tagline->mapTo(page.screen->hero(), QPoint()), tagline->size());
    const QRect platformsBox(platforms->mapTo(page.screen->hero(), QPoint()), platforms->size());
    QVERIFY(taglineBox.bottom() < platformsBox.top());
    QVERIFY(page.screen->hero()->rect().contains(platformsBox));
    QVERIFY(platformsBox.bottom() < page.screen->hero()->height() - 20);
    // Texts of the left-to-right script stand at the reading start as the others do.
    auto* address = page.screen->makerCard()->findChild<QLabel*>(QStringLiteral("makerAddress"));
    auto* title = page.screen->makerCard()->findChild<QLabel*>(QStringLiteral("makerTitle"));
    // Finds the outermost column with lit pixels, right or left, since a label's box can be wider
    // than its text and says little about where the glyphs stand. A grey value above 110 counts as
    // text, which presumes light text on a dark ground. With no such pixel the result is the
    // opposite edge of the label.
    const auto textEdge = [](QLabel* label, bool right) {
        const QImage picture = label->grab().toImage();
        int edge = right ? 0 : picture.width();
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) > 110) edge = right ? std::max(edge, x) : std::min(edge, x);
        return label->mapTo(label->window(), QPoint(edge, 0)).x();
    };
    const bool rtl = locale == QLatin1String("ar");
    // Glyphs have different side bearings, so two texts that start at the same place may differ by
    // a few pixels.
    QVERIFY(std::abs(textEdge(address, rtl) - textEdge(title, rtl)) <= 4);
    const QStringList faults = layoutFaults(&page.host->root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    if (locale == QLatin1String("ar")) {
        // The links row starts at the right.
        QVERIFY(page.screen->websiteButton()->mapTo(page.screen, QPoint()).x() > page.screen->width() / 3);
    }
}

CUTLOOM_TEST_MAIN(TestAboutScreen)
#include "tst_about_screen.moc"
