#pragma once
// The introduction of the first start: seven steps, each a title, a short text and an animated
// illustration, on the first-run backdrop. The user moves with the buttons, the arrow keys (in the
// reading direction: in Arabic the left arrow goes forward) or Enter, jumps with the step
// indicator, changes the interface language from the header, and leaves with skip or with the
// start button of the last step; both call the stage's completion action once. UI thread.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace cutloom {

class GradientActionButton;
class IntroArt;
class IntroImageCard;
class IntroStepIndicator;
class LanguagePill;
class ProviderContainer;
class ShellSettings;
class SlideIn;

class WelcomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 7;
    static constexpr int kLoopMs = 4000;
    static constexpr int kMaxColumnWidth = 560;

    WelcomeScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent = nullptr);
    ~WelcomeScreen() override;

    int step() const { return step_; }
    bool forward() const { return forward_; }
    // The only way the step changes: 7 or more completes the intro, below 0 does nothing, any other
    // step is shown (the text slides in when it is another step) and the illustration starts over.
    void goToStep(int step);
    void next() { goToStep(step_ + 1); }
    void back() { goToStep(step_ - 1); }
    // Stores the language under `locale`; the whole interface, this screen included, follows.
    void changeLanguage(const QString& code);

    QVariantAnimation* loop() const { return loop_; }
    IntroArt* art() const;
    IntroStepIndicator* indicator() const { return indicator_; }
    SlideIn* slideIn() const { return slide_; }
    LanguagePill* languagePill() const { return pill_; }
    // The primary button now shown: next, or start on the last step.
    GradientActionButton* primaryButton() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh(bool newArt);
    void restartLoop();

    std::shared_ptr<ShellSettings> settings_;
    std::function<void()> onDone_;
    int step_ = 0;
    bool forward_ = true;
    bool done_ = false;
    QVariantAnimation* loop_ = nullptr;
    IntroStepIndicator* indicator_ = nullptr;
    QLabel* counter_ = nullptr;
    SlideIn* slide_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* body_ = nullptr;
    IntroImageCard* card_ = nullptr;
    LanguagePill* pill_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* back_ = nullptr;
    GradientActionButton* next_ = nullptr;
    GradientActionButton* start_ = nullptr;
};

}  // namespace cutloom
