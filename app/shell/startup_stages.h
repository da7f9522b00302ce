#pragma once
// The first-run stage screens as the gate shows them until their own screens are registered: the
// language picker (with the proposal of a language before the user picks), the introduction and the
// tool set-up. Each calls its completion action once.

#include "app/shell/startup_gate_rules.h"
#include "app/ui/language_option_tile.h"

#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace cutloom {

class AnimatedBackdrop;
class ProviderContainer;
class ShellSettings;

using StageScreenBuilder = std::function<QWidget*(StartupStage stage, std::function<void()> onDone, ProviderContainer& container)>;
// Registers the real screen of a stage (the onboarding screens).
void registerStageScreen(StartupStage stage, StageScreenBuilder builder);
QWidget* buildStageScreenFor(StartupStage stage, std::function<void()> onDone, ProviderContainer& container);

// The language stage, on the animated first-run backdrop: the product's name, a title and a line,
// the ten languages as tiles that enter one after the other, and Continue. It proposes a language
// after its first frame (from the system locale and time zone) and again when the country lookup
// answers, until the user picks one. Every choice is stored under `locale`, which the whole
// application follows at once; a pick that cannot be stored is shown as an error notice.
class LanguagePickerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntranceMs = 700;
    static constexpr int kMaxContentWidth = 680;

    LanguagePickerScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent = nullptr);
    bool pickedByUser() const { return picked_; }
    bool countryApplied() const { return countryApplied_; }
    void pick(const QString& code);
    AnimatedBackdrop* backdrop() const { return backdrop_; }
    QVariantAnimation* entrance() const { return entrance_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void propose(const std::optional<QString>& country);
    AnimatedBackdrop* backdrop_ = nullptr;
    QVariantAnimation* entrance_ = nullptr;
    std::shared_ptr<ShellSettings> settings_;
    std::function<void()> onDone_;
    QString localeName_;
    QString timeZoneName_;
    bool picked_ = false;
    bool countryApplied_ = false;
    bool firstFrameDone_ = false;
};

}  // namespace cutloom
