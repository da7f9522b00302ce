#pragma once
// The about page ("/about"): the brand hero, what the application is, four highlights, the
// version with the product's web site and the support chat, the card about the maker, and the
// footer with the year. Every link opens through the container's link opener; a link that nothing
// opens is shown in an error notice. UI thread.

#include <QWidget>

class QLabel;
class QPushButton;

namespace cutloom {

class BrandChip;
class BrandHero;
class MakerCard;
class ProviderContainer;

class AboutScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kVersion = "1.0.1";
    static constexpr int kMaxWidth = 860;
    explicit AboutScreen(ProviderContainer& container, QWidget* parent = nullptr);

    BrandHero* hero() const { return hero_; }
    QPushButton* websiteButton() const { return website_; }
    QPushButton* contactButton() const { return contact_; }
    MakerCard* makerCard() const { return maker_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void open(const QUrl& url);

    ProviderContainer& container_;
    BrandHero* hero_ = nullptr;
    QLabel* headline_ = nullptr;
    QLabel* description_ = nullptr;
    BrandChip* highlights_[4] = {};
    QLabel* version_ = nullptr;
    QPushButton* website_ = nullptr;
    QPushButton* contact_ = nullptr;
    MakerCard* maker_ = nullptr;
    QLabel* footer_ = nullptr;
};

}  // namespace cutloom
