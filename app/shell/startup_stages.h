#pragma once
// The first-run stage screens as the gate shows them until their own screens are registered: the
// language picker (with the proposal of a language before the user picks), the introduction and the
// tool set-up. Each calls its completion action once.

#include "app/shell/startup_gate_rules.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

namespace cutloom {

class ProviderContainer;
class ShellSettings;

using StageScreenBuilder = std::function<QWidget*(StartupStage stage, std::function<void()> onDone, ProviderContainer& container)>;
// Registers the real screen of a stage (the onboarding screens).
void registerStageScreen(StartupStage stage, StageScreenBuilder builder);
QWidget* buildStageScreenFor(StartupStage stage, std::function<void()> onDone, ProviderContainer& container);

// One language of the picker: the native name above the English name; the chosen one carries a check
// mark and an accent border. A button: Tab reaches it, Space and Enter pick it.
class LanguageOptionTile : public QAbstractButton {
    Q_OBJECT
public:
    LanguageOptionTile(const QString& nativeName, const QString& englishName, QWidget* parent = nullptr);
    const QString& englishName() const { return englishName_; }
    QSize sizeHint() const override { return QSize(220, 58); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString englishName_;
};

// The English name of a UI language ("Chinese (Simplified)" for zh), the tile's second line.
QString uiLanguageEnglishName(const QString& code);

// The language stage: the ten languages; proposes one after its first frame and again when the
// country lookup answers, until the user picks. Every choice is stored under `locale`.
class LanguagePickerScreen : public QWidget {
    Q_OBJECT
public:
    LanguagePickerScreen(ProviderContainer& container, std::function<void()> onDone, QWidget* parent = nullptr);
    bool pickedByUser() const { return picked_; }
    bool countryApplied() const { return countryApplied_; }
    void pick(const QString& code);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void propose(const std::optional<QString>& country);
    std::shared_ptr<ShellSettings> settings_;
    std::function<void()> onDone_;
    QString localeName_;
    QString timeZoneName_;
    bool picked_ = false;
    bool countryApplied_ = false;
    bool firstFrameDone_ = false;
};

}  // namespace cutloom
