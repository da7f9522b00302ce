#pragma once
// The intro carousel's own controls: the seven-segment step indicator, the card that frames an
// illustration (scaled down to fit, never up) and the language pill of the header. UI thread.

#include <QWidget>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace cutloom {

class LanguagePickerButton;

// Seven equal segments 5 high, 6 apart: those up to the current step in the accent gradient, later
// ones white at 12 %; a change of colour runs over 350 ms (cubic 0, 0, 0.58, 1). A click on a
// segment jumps to its step. In a right-to-left page the first step is on the right.
class IntroStepIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSteps = 7;
    static constexpr int kAnimationMs = 350;
    IntroStepIndicator(int step, std::function<void(int)> onJump, QWidget* parent = nullptr);
    void setStep(int step);
    int step() const { return step_; }
    // How much segment i shows the gradient now (0..1, animated).
    double lit(int index) const;
    // Where segment i stands (for clicks and checks).
    QRectF segmentRect(int index) const;
    QVariantAnimation* animation() const { return animation_; }
    QSize sizeHint() const override { return {320, 13}; }
    QSize minimumSizeHint() const override { return {70, 13}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int step_;
    std::function<void(int)> onJump_;
    std::vector<double> from_;
    std::vector<double> to_;
    double progress_ = 1;
    QVariantAnimation* animation_;
};

// A card (radius 24, white at 4 %, edged white at 7 %) as wide as it is laid out, showing its
// illustration centred and scaled down to fit. The illustration is drawn by the card (it stands
// outside the card's area), so a narrow column shrinks it whole.
class IntroImageCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 10;
    explicit IntroImageCard(QWidget* parent = nullptr);
    // Takes the illustration (deleting the one before).
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }
    // The scale the illustration is drawn at (at most 1).
    double childScale() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_ = nullptr;
};

// A pill (radius 20, white at 8 %) round the compact language choice (which shows the language icon).
class LanguagePill : public QWidget {
    Q_OBJECT
public:
    LanguagePill(const QString& code, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
    void setLanguage(const QString& code);
    LanguagePickerButton* picker() const { return picker_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LanguagePickerButton* picker_;
};

}  // namespace cutloom
