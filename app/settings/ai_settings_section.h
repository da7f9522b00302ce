#pragma once
// The AI section of the settings screen: the switch of the AI features, the Gemini API key, the
// model of each kind of task (with the models the key can see) and the pro-model preference.
//
// The key goes only into the secure credential storage: never into the settings table, the
// database or a log line, and it is shown in clear only in the key field while the user types
// with the field set to show its text. When the storage refuses a write or a delete the section
// says so in its status line and nothing is kept anywhere else. The switches and model choices are
// settings, stored at once. UI thread only.

#include "app/core/cancel_token.h"
#include "app/core/provider_container.h"

#include <QFuture>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace cutloom {

class ShellSettings;
class ToggleSwitch;

enum class AiModelKind { text, pro, tts, image, video };
inline constexpr AiModelKind kAiModelKinds[] = {AiModelKind::text, AiModelKind::pro, AiModelKind::tts,
                                                AiModelKind::image, AiModelKind::video};

// The settings key that holds the kind's model id ("gemini_model_text" …).
QString aiModelSettingKey(AiModelKind kind);
// The model id used while the key is missing.
QString defaultAiModel(AiModelKind kind);
// The ids offered for the kind whatever the server lists (each passes the kind's filter).
QStringList suggestedAiModels(AiModelKind kind);
// Whether a listed model id suits the kind (case-sensitive).
bool aiModelSuits(AiModelKind kind, const QString& id);
// The choices of a model field: the current value first, then the kind's suggestions, then every
// listed id that suits the kind, in listing order; each id once, at its first place.
QStringList aiModelOptions(AiModelKind kind, const QString& current, const QStringList& listed);
// The value of the field's last item, the custom entry: no model id can equal it.
QString customModelMarker();

// Deletes the five model settings one after another (each awaited before the next), so that all
// of them fall back to their defaults. Fails with the first failed delete (the rest are left).
QFuture<void> resetAiModels(std::shared_ptr<ShellSettings> settings);

// The key field: hides its text with "•" until its eye button shows it; the eye button is a Tab
// stop of its own. Escape empties the field. Its text never goes to the clipboard while hidden and
// never into an input method's memory.
class ApiKeyField : public QLineEdit {
    Q_OBJECT
public:
    explicit ApiKeyField(QWidget* parent = nullptr);
    bool isObscured() const { return obscured_; }
    void setObscured(bool obscured);
    QToolButton* eyeButton() const { return eye_; }
    void retranslate();
    // Empties the field and its undo history; the caret goes to 0.
    void wipe();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeEye();
    QToolButton* eye_;
    bool obscured_ = true;
    bool maskApplied_ = false;
};

class AiSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AiSettingsSection(ProviderContainer& container, QWidget* parent = nullptr);
    ~AiSettingsSection() override;

    ApiKeyField* keyField() const { return keyField_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* loadModelsButton() const { return loadModels_; }
    QPushButton* resetButton() const { return reset_; }
    QComboBox* modelField(AiModelKind kind) const;
    ToggleSwitch* aiSwitch() const { return aiSwitch_; }
    ToggleSwitch* proSwitch() const { return proSwitch_; }
    // The status line's text; empty while none is set.
    QString status() const;
    bool statusIsError() const { return statusError_; }
    // Whether a non-empty key is stored (false while it is still being read or the read failed).
    bool keyStored() const { return keyStored_; }
    const QStringList& models() const { return models_; }

    // Writes the trimmed field text under "gemini_api_key" (an empty text deletes the entry),
    // refreshes the key and everything built on it, empties the field and says it was saved; when the
    // storage refuses, says so and keeps the field as it is. Completes when all that is done.
    QFuture<void> saveApiKey();
    // Lists the models of the stored key into the model fields, telling the progress and the result
    // (or the failure) in the status line. Completes when the status line shows the outcome.
    QFuture<void> loadModels();

Q_SIGNALS:
    // The stored-key state was read again.
    void keyStateChanged();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void refreshSettings();
    void refreshModelField(AiModelKind kind);
    void readKeyState();
    void autoLoadModels();
    void setStatus(const std::optional<QString>& text, bool error = false);
    void storeSetting(const QString& key, const std::optional<QString>& value);
    void chooseModel(AiModelKind kind, int index);

    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    CancelTokenPtr cancel_ = makeCancelToken();
    QLabel* header_ = nullptr;
    QLabel* aiTitle_ = nullptr;
    QLabel* aiSubtitle_ = nullptr;
    ToggleSwitch* aiSwitch_ = nullptr;
    ApiKeyField* keyField_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* loadModels_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* getKey_ = nullptr;
    QLabel* proTitle_ = nullptr;
    QLabel* proSubtitle_ = nullptr;
    ToggleSwitch* proSwitch_ = nullptr;
    QList<QLabel*> modelLabels_;
    QList<QComboBox*> modelFields_;
    QLabel* note_ = nullptr;
    QPushButton* reset_ = nullptr;

    std::optional<QString> statusText_;
    bool statusError_ = false;
    bool keyStored_ = false;
    bool saving_ = false;
    bool autoLoadDone_ = false;
    int keyReads_ = 0;
    int listings_ = 0;
    QStringList models_;
};

// Puts the section into the settings screen's AI section.
void registerAiSettingsSection();

}  // namespace cutloom
